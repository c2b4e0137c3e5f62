#pragma once

#include "chat/model/TeamListModel.h"

#include <QPointer>

#include <functional>

namespace kelo::im {
class ImEventHub;
}

namespace kelo::chat {

class CChartWnd;

// Opening conversations, and what the chat's windows share: the IM event hub they listen to (set by the
// application before the first window) and the registration of the chat's layout tags.
class ChatWindows
{
public:
    static void setImEvents(im::ImEventHub *hub);
    static im::ImEventHub *imEvents();

    // Whoever keeps the application's windows (to end them in order) gets each new chat window.
    static void setWindowKeeper(std::function<void(QWidget *)> keeper);

    // Registers "KeloTeamList" (the team list the main window hosts).
    static void registerControls();

    // Opens or brings forward the conversation of a team-list row: a butler with a messenger number and no
    // unread messages opens the messenger instead. Then its unread entry goes, its messages are marked read in
    // the log, and the badges, the tray's pop-up and the tray icon follow. nullptr when no window opened.
    static CChartWnd *open(const TeamMemberModel &row);
    // The same for a conversation known only by id (the tray's pop-up): the team list's row when it has one.
    static CChartWnd *open(const std::string &sessionId, bool team, const QString &name);
    static CChartWnd *find(const std::string &sessionId);
    static int openCount();
    // Closes every chat window (the client quits or another user signs in).
    static void closeAll();
    // Clears a conversation's unread messages everywhere.
    static void markRead(const std::string &sessionId, bool team);
};

} // namespace kelo::chat
