#pragma once

#include "platform/http/Proxy.h"

#include <QObject>
#include <QString>

namespace kelo {

// The settings of this installation outside the user's database: the download folder in the settings store
// (key "KeloDownLoad"), the start with the desktop session (the XDG autostart entry, whose presence is the
// state) and the proxy (group "proxy"; never its password, which belongs in the secret store). Windows read and write them here; `changed` tells the others. UI thread.
class InstallSettings : public QObject
{
    Q_OBJECT
public:
    enum class Key { DownloadFolder, AutoStart, Proxy, MaxDownloads, ResumeDownloads, SpeedLimit, ClassReminders, ReminderLead, ColorScheme };
    Q_ENUM(Key)

    static InstallSettings &instance();

    QString downloadFolder() const; // with a trailing "/" when not empty
    void setDownloadFolder(const QString &folder);

    bool autoStart() const;
    // On: writes the entry that starts `executable`; off: deletes it. False (and nothing changed) when that
    // failed.
    bool setAutoStart(bool on, const QString &executable);

    // The proxy as stored, without a password; the system's proxy until one is chosen.
    http::Proxy proxy() const;
    void setProxy(const http::Proxy &proxy); // the password is not stored
    // How many transfers run at once (1–10, default 3); the others wait in order.
    static constexpr int kMinDownloads = 1;
    static constexpr int kMaxDownloads = 10;
    int maxDownloads() const;
    void setMaxDownloads(int count);
    // Whether the downloads that were running when the client ended resume at the next sign-in (default on).
    bool resumeDownloads() const;
    void setResumeDownloads(bool on);
    // The speed limit of all downloads together in KB/s; 0: none (the default).
    int speedLimitKBps() const;
    void setSpeedLimitKBps(int kbps);
    // The desktop reminder before each live course (default on) and how many minutes before its start (1–120,
    // default 10).
    static constexpr int kMinReminderLead = 1;
    static constexpr int kMaxReminderLead = 120;
    bool classReminders() const;
    void setClassReminders(bool on);
    int reminderLeadMinutes() const;
    void setReminderLeadMinutes(int minutes);
    // The colour scheme the user chose: "system" (the default), "light" or "dark".
    QString colorScheme() const;
    void setColorScheme(const QString &scheme);

signals:
    void changed(kelo::InstallSettings::Key key);

private:
    InstallSettings() = default;
    void store(Key key, const QString &name, const QVariant &old, const QVariant &value);
};

} // namespace kelo
