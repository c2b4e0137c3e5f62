/*
 * Logs each UI fault as an error, then stops the process through qFatal when KELO_UI_STRICT is 1,
 * else also warns through Qt's message handler.
 */
#include "platform/ui/UiFault.h"

#include "platform/base/Log.h"

#include <QtGlobal>

namespace kelo::ui {

bool strictUi()
{
    return qEnvironmentVariableIntValue("KELO_UI_STRICT") == 1;
}

void reportUiFault(const QString &message)
{
    KLOG_ERROR << message;
    if (strictUi())
        qFatal("UI fault: %s", qPrintable(message));
    qWarning("UI fault: %s", qPrintable(message));
}

} // namespace kelo::ui
