/*
 * Reads each user setting from CDbManager on every call, without caching. Each setter goes through
 * store, which compares the new value with the current one and only then saves it through the
 * given lambda and emits changed with its Key.
 */
#include "download/UserSettings.h"

#include "download/CDbManager.h"

namespace kelo {

UserSettings &UserSettings::instance()
{
    static UserSettings settings;
    return settings;
}

// save runs before the signal, so slots that read the setting back see the new value.
template<typename T, typename Save>
void UserSettings::store(Key key, const T &old, const T &value, Save &&save)
{
    if (old == value)
        return;
    save();
    emit changed(key);
}

bool UserSettings::startWithSession() const
{
    return CDbManager::instance().GetWinStart();
}

void UserSettings::setStartWithSession(bool on)
{
    store(Key::StartWithSession, startWithSession(), on, [on] { CDbManager::instance().SaveWinStart(on); });
}

bool UserSettings::hideOnClose() const
{
    return CDbManager::instance().GetWinHide();
}

void UserSettings::setHideOnClose(bool on)
{
    store(Key::HideOnClose, hideOnClose(), on, [on] { CDbManager::instance().SaveWinHide(on); });
}

QString UserSettings::downloadFolder() const
{
    return QString::fromStdString(CDbManager::instance().GetDownloadPath());
}

void UserSettings::setDownloadFolder(const QString &folder)
{
    // folder is captured by reference because the lambda runs within this call.
    store(Key::DownloadFolder, downloadFolder(), folder,
          [&folder] { CDbManager::instance().SaveDownloadPath(folder.toStdString()); });
}

bool UserSettings::soundOn() const
{
    return CDbManager::instance().GetSoundStart();
}

void UserSettings::setSoundOn(bool on)
{
    store(Key::Sound, soundOn(), on, [on] { CDbManager::instance().SaveSoundStart(on); });
}

} // namespace kelo
