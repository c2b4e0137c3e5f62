#pragma once

#include "platform/desktop/DesktopOpener.h"
#include "service/UserModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kelo {

class DeploySettings;

// One chat session with unread messages.
struct UnreadSession
{
    std::string sessionId;
    int sessionType = 0; // 1: a team, otherwise a person
    QString name; // the sender's or the team's display name
    QString avatarFile;
    int unreadCount = 0;
};

// The address with spaces and control characters (below 30) removed from both ends.
QString trimAddress(const QString &address);
// True for an http or https address (any case) with a host.
bool isWebAddress(const QString &address);
// The sign-on service's page opener for `address`: ssoDomain + "uc/pc-op-web?tc=…&ud=…&rl=<escaped address>"
// + "&signature=" + the digest over "rl=<address>&tc=…&ud=…" and the key.
std::string openerAddress(const std::string &address, const UserModel &user, const std::string &signingKey);
// Hands a recorded lesson to its player by the path's extension ("gr" or "ccr", compared exactly): the
// player program of the deployment settings with the argument list {path} or {"file=" + path}. False, and
// nothing started, when the file, the extension or the player is not there.
bool startRecordingPlayer(DesktopOpener &opener, const DeploySettings &settings, const QString &path,
                          qint64 *pid = nullptr);

// Tells that the unread list changed. Emitted on the thread that changed it: receivers of the UI thread get it
// queued when that was another thread.
class UnreadNotifier : public QObject
{
    Q_OBJECT
signals:
    void changed();
};

// The session utilities shared by the whole process: opening pages (through the sign-on service's page
// opener when the user's ticket goes along), documents, recordings and pictures, and the process-wide lists
// the chat and main windows share. The lists may be used from any thread; opening and starting belong to the
// UI thread (the desktop's services expect it).
class CSessionManager
{
public:
    static CSessionManager &instance();

    // Tests put a recording fake here; nullptr restores the desktop's.
    void setOpener(DesktopOpener *opener);

    // Opens an http(s) page; with the ticket (withoutTicket false) through the page opener. Any other address
    // is refused and logged.
    bool SafeOpenUrl(const QString &address, bool withoutTicket = false);
    // The messenger link of the service's helper session, "tencent://message/?uin=" + number + the
    // messenger's site parameters (a deployment setting), opened without a ticket; refused unless the number
    // has 5 to 12 digits. The only address outside http(s) the client opens.
    bool openMessengerLink(const std::string &number, const std::string &siteParameters);
    // Opens an http(s) page or an existing local file with its program.
    bool openDocument(const QString &pathOrAddress);
    bool playRecording(const QString &path);
    bool showPicture(const QString &path);
    // Process ids of the players this client started.
    std::vector<qint64> startedPlayers() const;

    QString settingsFile() const; // "kelo.ini"

    QStringList sensitiveWords() const;
    void setSensitiveWords(const QStringList &words);

    // Open chat windows by session id; a closed window drops out by itself.
    void setChatWindow(const std::string &sessionId, QObject *window);
    QObject *chatWindow(const std::string &sessionId) const;
    void removeChatWindow(const std::string &sessionId);

    // Sessions with unread messages, in the order they first arrived, each session once.
    std::vector<UnreadSession> unreadSessions() const;
    void setUnreadSession(const UnreadSession &session); // replaces the entry of its session id, or appends
    void removeUnreadSession(const std::string &sessionId);
    void clearUnreadSessions();
    // Every change of the list above: the team list's badges, the tray's pop-up and icon follow it.
    UnreadNotifier &unreadNotifier() { return m_unreadNotifier; }

    bool voiceDeviceBusy() const;
    void setVoiceDeviceBusy(bool busy);
    bool voicePlaying() const;
    void setVoicePlaying(bool playing);

private:
    CSessionManager() = default;
    DesktopOpener &opener() const;
    bool open(const QUrl &url);
    template<typename T> T read(const T &member) const
    {
        std::lock_guard lock(m_mutex);
        return member;
    }
    template<typename T> void write(T &member, const T &value)
    {
        std::lock_guard lock(m_mutex);
        member = value;
    }

    mutable std::mutex m_mutex;
    DesktopOpener *m_opener = nullptr;
    std::vector<qint64> m_players;
    QStringList m_sensitiveWords;
    std::map<std::string, QPointer<QObject>> m_chatWindows;
    std::vector<UnreadSession> m_unreadSessions;
    UnreadNotifier m_unreadNotifier;
    bool m_voiceDeviceBusy = false;
    bool m_voicePlaying = false;
};

} // namespace kelo
