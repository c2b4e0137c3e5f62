#pragma once

#include <chrono>

class QWidget;

namespace kelo::ui {

// The click debounce of buttons that start work: the control is disabled now and enabled again after the
// delay (100 ms by default), without blocking. Nothing happens later if the control is gone by then.
void holdOff(QWidget *control, std::chrono::milliseconds delay = std::chrono::milliseconds(100));

} // namespace kelo::ui
