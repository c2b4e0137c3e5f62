#pragma once

#include <QString>

namespace kelo::ui {

// A fault in how a window is put together (a layout that does not load, a tag nobody creates, a control name
// that is not in the layout). Always logged as an error. With KELO_UI_STRICT=1 in the environment (tests, the
// screenshot driver) the process stops at once, so such a fault cannot pass unnoticed.
void reportUiFault(const QString &message);

bool strictUi();

} // namespace kelo::ui
