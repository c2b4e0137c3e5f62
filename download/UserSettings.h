#pragma once

#include <QObject>
#include <QString>

namespace kelo {

// The signed-in user's client settings, kept in the user's database (table "system_set"). Every window reads
// and writes them here; `changed` tells the others. A value written equal to the stored one changes nothing.
// UI thread.
class UserSettings : public QObject
{
    Q_OBJECT
public:
    enum class Key { StartWithSession, HideOnClose, DownloadFolder, Sound };
    Q_ENUM(Key)

    static UserSettings &instance();

    bool startWithSession() const;
    void setStartWithSession(bool on);
    bool hideOnClose() const; // closing the main window hides it instead of quitting
    void setHideOnClose(bool on);
    QString downloadFolder() const; // with a trailing "/" when not empty
    void setDownloadFolder(const QString &folder);
    bool soundOn() const;
    void setSoundOn(bool on);

signals:
    void changed(kelo::UserSettings::Key key);

private:
    UserSettings() = default;
    template<typename T, typename Save> void store(Key key, const T &old, const T &value, Save &&save);
};

} // namespace kelo
