/*
 * Every read and write opens the ini file anew through QSettings, so no value is cached between
 * calls.
 */
#include "learning/model/AppSetSettings.h"

#include "platform/base/Log.h"
#include "service/CSessionManager.h"

#include <QSettings>

namespace kelo::learning {

namespace {
const QString kShowTip = QStringLiteral("AppSet/ShowTip");
}

AppSetSettings::AppSetSettings(QString iniPath, QObject *parent)
    : QObject(parent)
    , m_iniPath(std::move(iniPath))
{
}

AppSetSettings &AppSetSettings::instance()
{
    // Built on the first call, so the session's settings file must be known by then.
    static AppSetSettings settings(CSessionManager::instance().settingsFile());
    return settings;
}

bool AppSetSettings::showTip() const
{
    // A missing key reads as 1, so the tip shows until 0 is written.
    return QSettings(m_iniPath, QSettings::IniFormat).value(kShowTip, 1).toInt() == 1;
}

void AppSetSettings::setShowTip(bool show)
{
    QSettings settings(m_iniPath, QSettings::IniFormat);
    settings.setValue(kShowTip, show ? 1 : 0);
    // sync makes status() reflect the write; changed is emitted even when the write failed.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        KLOG_WARN << "AppSet/ShowTip not written:[" << m_iniPath << "]";
    emit changed();
}

} // namespace kelo::learning
