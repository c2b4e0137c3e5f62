/*
 * Widget-free decisions for the tray icon and the new-message pop-up: geometry, texts and the
 * unread list. countsAsUnread filters incoming messages, and unreadAfter builds the updated entry
 * for the message's session, which the caller stores. The name and avatar helpers fall back to
 * translated default texts and default pictures.
 */
#include "main/TrayLogic.h"

#include "controls/CHeaderIconUI.h"

#include <QCoreApplication>

#include <algorithm>

namespace kelo::tray {

namespace {

QString text(const char *source)
{
    return QCoreApplication::translate("CTrayIconWnd", source);
}

} // namespace

QRect popupGeometry(int sessions, const QPoint &cursor, const QRect &workArea)
{
    // Example: 3 sessions, a work area of (0,0,1920,1040) and the cursor at (1900,1030) give a
    // height of 44*3+70 = 202. Since 1920-1900 = 20 < 140, x = 1690, which lies within [0, 1700].
    // The cursor is in the lower half, so y = 1040-202 = 838. Negative counts give 0 rows and a
    // height of 70.
    const int rows = std::clamp(sessions, 0, kPopupMaxRows);
    const int height = kPopupRowHeight * rows + kPopupChrome;
    const int right = workArea.x() + workArea.width();
    int x = right - cursor.x() < 140 ? right - 230 : cursor.x() - kPopupWidth / 2;
    x = std::max(workArea.x(), std::min(x, right - kPopupWidth));
    const bool panelAtTop = cursor.y() < workArea.y() + workArea.height() / 2;
    const int y = panelAtTop ? workArea.y() : workArea.y() + workArea.height() - height;
    return {x, y, kPopupWidth, height};
}

QString popupCaption(int sessions)
{
    return text("新消息(%1)").arg(sessions);
}

QString entryName(const UnreadSession &entry, const QString &cachedTeamName)
{
    // sessionType 1 marks a team, and only for teams does a cached team name win over the entry's
    // own name.
    const bool team = entry.sessionType == 1;
    const QString name = team && !cachedTeamName.isEmpty() ? cachedTeamName : entry.name;
    if (!name.isEmpty())
        return name;
    return team ? text("来自青禾群组") : text("来自青禾老师");
}

QString entryAvatar(const UnreadSession &entry)
{
    if (!entry.avatarFile.isEmpty())
        return entry.avatarFile;
    return entry.sessionType == 1 ? CHeaderIconUI::defaultTeamAvatar : CHeaderIconUI::defaultAvatar;
}

QString trayTip(const QString &base, int runningDownloads)
{
    // A download count of zero or less leaves the tip unchanged.
    if (runningDownloads <= 0)
        return base;
    return base + QLatin1Char('\n')
        + QCoreApplication::translate("CTrayIconWnd", "%1 个下载中").arg(runningDownloads);
}

QString soundMenuLabel(bool soundOn)
{
    return soundOn ? text(QT_TRANSLATE_NOOP("CTrayIconWnd", "关闭声音"))
                   : text(QT_TRANSLATE_NOOP("CTrayIconWnd", "打开声音"));
}

bool countsAsUnread(const im::ImMessage &msg, const std::string &myAccount)
{
    // Messages without a session, and messages sent by this account, are rejected before the type
    // is looked at.
    if (msg.fromService || msg.sessionId.empty() || msg.sender == myAccount)
        return false;
    return msg.type != im::kMsgNotification && msg.type != im::kMsgTips;
}

UnreadSession unreadAfter(const std::vector<UnreadSession> &list, const im::ImMessage &msg,
                          const QString &name, const QString &avatarFile)
{
    const auto found = std::find_if(list.begin(), list.end(), [&msg](const UnreadSession &entry) {
        return entry.sessionId == msg.sessionId;
    });
    // A new entry is returned and the list is left unchanged. A new session starts at count 0 and
    // the increment below makes it 1. sessionType stores 1 for a team and 0 otherwise.
    UnreadSession entry;
    if (found != list.end()) {
        entry = *found;
    } else {
        entry.sessionId = msg.sessionId;
        entry.sessionType = msg.sessionType == im::SessionType::Team ? 1 : 0;
    }
    ++entry.unreadCount;
    if (!name.isEmpty())
        entry.name = name;
    if (!avatarFile.isEmpty())
        entry.avatarFile = avatarFile;
    return entry;
}

} // namespace kelo::tray
