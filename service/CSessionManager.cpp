/*
 * Opens web pages, documents, pictures and recording players for the client, and holds shared
 * session state: sensitive words, chat windows by session id, unread sessions and voice flags.
 * Addresses are trimmed and must be http or https; unless opened without a ticket they are wrapped
 * into an address on the user's ssoDomain that carries the ticket and an MD5 signature made with
 * the deployment's signing key. Every open goes through a DesktopOpener, replaceable with
 * setOpener(). Unread-session changes emit m_unreadNotifier.changed() after m_mutex is released.
 */
#include "service/CSessionManager.h"

#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "service/CUserManager.h"
#include "service/Encoding.h"

#include <QFileInfo>

#include <algorithm>

namespace kelo {

QString trimAddress(const QString &address)
{
    const auto trimmed = [](QChar c) {
        return c == QLatin1Char(' ') || c.unicode() < 30;
    };
    qsizetype begin = 0;
    qsizetype end = address.size();
    while (begin < end && trimmed(address[begin]))
        ++begin;
    while (end > begin && trimmed(address[end - 1]))
        --end;
    return address.mid(begin, end - begin);
}

bool isWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

std::string openerAddress(const std::string &address, const UserModel &user, const std::string &signingKey)
{
    // The signature covers the raw address with the key appended after the user id, while the
    // query carries the escaped address: address A, ticket T, user U give md5Hex("rl=A&tc=T&ud=U"
    // + key).
    const std::string signature
        = md5Hex("rl=" + address + "&tc=" + user.ticket + "&ud=" + user.userId + signingKey);
    // ssoDomain is joined directly before "uc/", so it must carry its own trailing slash.
    return user.ssoDomain + "uc/pc-op-web?tc=" + user.ticket + "&ud=" + user.userId
        + "&rl=" + escapeAddress(address) + "&signature=" + signature;
}

bool startRecordingPlayer(DesktopOpener &opener, const DeploySettings &settings, const QString &path,
                          qint64 *pid)
{
    if (!QFileInfo::exists(path))
        return false;
    // The extension is the text after the last dot and is compared case-sensitively, so ".GR" is
    // refused.
    const QString extension = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
    QString program;
    QStringList arguments;
    if (extension == QLatin1String("gr")) {
        program = settings.grPlayer();
        arguments << path;
    } else if (extension == QLatin1String("ccr")) {
        program = settings.ccrPlayer();
        // A ccr player takes the file as one "file=<path>" argument.
        arguments << QStringLiteral("file=") + path;
    } else {
        return false;
    }
    const QFileInfo player(program);
    // The configured player must be an existing executable file; an empty setting fails here.
    if (!player.isFile() || !player.isExecutable())
        return false;
    return opener.startDetached(program, arguments, pid);
}

CSessionManager &CSessionManager::instance()
{
    static CSessionManager manager;
    return manager;
}

void CSessionManager::setOpener(DesktopOpener *opener)
{
    std::lock_guard lock(m_mutex);
    m_opener = opener;
}

DesktopOpener &CSessionManager::opener() const
{
    std::lock_guard lock(m_mutex);
    // With no opener set the desktop's opener is used; the reference outlives the lock, so a set
    // opener must stay alive while it is in use.
    return m_opener ? *m_opener : DesktopOpener::desktop();
}

bool CSessionManager::SafeOpenUrl(const QString &address, bool withoutTicket)
{
    KLOG_VERB << "withOutTicket:[" << withoutTicket << "] url:[" << address << "]";
    const QString target = trimAddress(address);
    // Anything but an http or https address is refused before a ticket is added.
    if (!isWebAddress(target)) {
        KLOG_WARN << "refused url:[" << target << "]";
        return false;
    }
    QString final = target;
    if (!withoutTicket) {
        const std::string signingKey = DeploySettings::current().signingKey();
        final = QString::fromStdString(
            openerAddress(target.toStdString(), CUserManager::instance().user(), signingKey));
        // The wrapped address starts with the user's ssoDomain, so it is checked again before
        // opening.
        if (!isWebAddress(final)) {
            KLOG_WARN << "refused page opener url:[" << final << "]";
            return false;
        }
    }
    KLOG_VERB << "withOutTicket:[" << withoutTicket << "] Open URL:[" << final << "]";
    return open(QUrl(final, QUrl::TolerantMode));
}

bool CSessionManager::openMessengerLink(const std::string &number, const std::string &siteParameters)
{
    // Only 5 to 12 ASCII digits pass, so nothing but a number enters the link; siteParameters are
    // appended as given.
    const bool digits = number.size() >= 5 && number.size() <= 12
        && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) {
        KLOG_WARN << "refused messenger number:[" << number << "]";
        return false;
    }
    const std::string link = "tencent://message/?uin=" + number + siteParameters;
    KLOG_VERB << "withOutTicket:[1] Open URL:[" << link << "]";
    return open(QUrl(QString::fromStdString(link), QUrl::TolerantMode));
}

bool CSessionManager::openDocument(const QString &pathOrAddress)
{
    const QString target = trimAddress(pathOrAddress);
    if (isWebAddress(target))
        return open(QUrl(target, QUrl::TolerantMode));
    // Anything not a web address must be an existing local path, opened as a file URL from its
    // absolute path; a relative path resolves against the working directory.
    if (!target.isEmpty() && QFileInfo::exists(target))
        return open(QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath()));
    KLOG_WARN << "refused document:[" << target << "]";
    return false;
}

bool CSessionManager::playRecording(const QString &path)
{
    qint64 pid = 0;
    // The opener is fetched under the lock but used without it; the lock is taken again only to
    // record the player's pid.
    if (!startRecordingPlayer(opener(), DeploySettings::current(), path, &pid))
        return false;
    std::lock_guard lock(m_mutex);
    m_players.push_back(pid);
    return true;
}

bool CSessionManager::showPicture(const QString &path)
{
    // Only regular files open; directories and missing paths give false.
    if (!QFileInfo(path).isFile())
        return false;
    return open(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool CSessionManager::open(const QUrl &url)
{
    return opener().openUrl(url);
}

std::vector<qint64> CSessionManager::startedPlayers() const
{
    return read(m_players);
}

QString CSessionManager::settingsFile() const
{
    return Paths::keloIniFile();
}

QStringList CSessionManager::sensitiveWords() const
{
    return read(m_sensitiveWords);
}

void CSessionManager::setSensitiveWords(const QStringList &words)
{
    write(m_sensitiveWords, words);
}

void CSessionManager::setChatWindow(const std::string &sessionId, QObject *window)
{
    std::lock_guard lock(m_mutex);
    // Setting again for the same session replaces its window.
    m_chatWindows[sessionId] = window;
}

QObject *CSessionManager::chatWindow(const std::string &sessionId) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_chatWindows.find(sessionId);
    return it == m_chatWindows.end() ? nullptr : it->second.data();
}

void CSessionManager::removeChatWindow(const std::string &sessionId)
{
    std::lock_guard lock(m_mutex);
    m_chatWindows.erase(sessionId);
}

std::vector<UnreadSession> CSessionManager::unreadSessions() const
{
    return read(m_unreadSessions);
}

void CSessionManager::setUnreadSession(const UnreadSession &session)
{
    {
        std::lock_guard lock(m_mutex);
        // One entry per session id: a new id is appended, an existing one is overwritten in place,
        // keeping its position.
        const auto it = std::find_if(m_unreadSessions.begin(), m_unreadSessions.end(),
                                     [&](const UnreadSession &s) { return s.sessionId == session.sessionId; });
        if (it == m_unreadSessions.end())
            m_unreadSessions.push_back(session);
        else
            *it = session;
    }
    // Emitted after the lock is released, so connected slots can call unreadSessions() without the
    // lock still held.
    emit m_unreadNotifier.changed();
}

void CSessionManager::removeUnreadSession(const std::string &sessionId)
{
    std::size_t removed = 0;
    {
        std::lock_guard lock(m_mutex);
        removed = std::erase_if(m_unreadSessions, [&](const UnreadSession &s) { return s.sessionId == sessionId; });
    }
    // Signals only when something was removed; clearUnreadSessions() signals even when the list
    // was already empty.
    if (removed > 0)
        emit m_unreadNotifier.changed();
}

void CSessionManager::clearUnreadSessions()
{
    {
        std::lock_guard lock(m_mutex);
        m_unreadSessions.clear();
    }
    emit m_unreadNotifier.changed();
}

bool CSessionManager::voiceDeviceBusy() const
{
    return read(m_voiceDeviceBusy);
}

void CSessionManager::setVoiceDeviceBusy(bool busy)
{
    write(m_voiceDeviceBusy, busy);
}

bool CSessionManager::voicePlaying() const
{
    return read(m_voicePlaying);
}

void CSessionManager::setVoicePlaying(bool playing)
{
    write(m_voicePlaying, playing);
}

} // namespace kelo
