#pragma once

#include <QWidget>

#include <memory>

namespace kelo::shots {

// The custom controls in their typical states.
std::unique_ptr<QWidget> controlsGallery();
// Every picture of the skin at its own size, with its name.
std::unique_ptr<QWidget> skinPictures();

} // namespace kelo::shots
