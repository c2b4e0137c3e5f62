/*
 * Disables a control and enables it again from a single-shot timer bound to the control's
 * lifetime.
 */
#include "platform/ui/ClickDebounce.h"

#include <QTimer>
#include <QWidget>

namespace kelo::ui {

void holdOff(QWidget *control, std::chrono::milliseconds delay)
{
    if (!control)
        return;
    control->setEnabled(false);
    QTimer::singleShot(delay, control, [control] { control->setEnabled(true); });
}

} // namespace kelo::ui
