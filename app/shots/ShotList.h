#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kelo::shots {

// One picture of `make shots`: a name (the file is <name>@<scale>x.png) and a function that builds the
// window or widget in the state to show. Skin windows are created and shown by the driver.
struct Shot
{
    QString name;
    std::function<std::unique_ptr<QWidget>()> make;
};

const std::vector<Shot> &allShots();

// The usual case: a window in the state its constructor leaves it.
template<typename Window> std::unique_ptr<QWidget> make()
{
    return std::make_unique<Window>();
}

} // namespace kelo::shots
