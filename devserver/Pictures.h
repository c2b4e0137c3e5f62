#pragma once

#include <string>

// PNG pictures the devserver hands out: QR codes (libqrencode) and simple generated avatars and covers.
namespace kelo::devserver::pictures {

// A QR code of `text`, `width` pixels square with a quiet zone; empty when the text cannot be encoded.
std::string qrPng(const std::string &text, int width);
// A picture whose colours follow from its name, `width` x `height` pixels.
std::string patternPng(const std::string &name, int width, int height);

} // namespace kelo::devserver::pictures
