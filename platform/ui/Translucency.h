#pragma once

#include <functional>

namespace kelo::ui {

// Whether the window system shows translucent windows as such, so that a frameless window can draw its own
// shadow: on X11 only while a compositing manager runs (without one, the transparent margin shows black);
// on every other window system always.
bool canShowTranslucency();

// Replaces the check with `check` (tests); an empty function restores the window system's answer.
void setTranslucencyCheck(std::function<bool()> check);

} // namespace kelo::ui
