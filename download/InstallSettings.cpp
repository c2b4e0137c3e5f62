#include "download/InstallSettings.h"

#include "download/CRegeditManager.h"

namespace kelo {

InstallSettings &InstallSettings::instance()
{
    static InstallSettings settings;
    return settings;
}

QString InstallSettings::downloadFolder() const
{
    return QString::fromStdString(CRegeditManager::GetRegDownLoadValue());
}

void InstallSettings::setDownloadFolder(const QString &folder)
{
    if (folder == downloadFolder())
        return;
    CRegeditManager::SetRegDownLoadValue(folder.toStdString());
    emit changed(Key::DownloadFolder);
}

bool InstallSettings::autoStart() const
{
    return CRegeditManager::IsAutoStart();
}

bool InstallSettings::setAutoStart(bool on, const QString &executable)
{
    const bool was = autoStart();
    const bool done = CRegeditManager::SetAutoStart(on, executable);
    if (autoStart() != was)
        emit changed(Key::AutoStart);
    return done;
}

} // namespace kelo
