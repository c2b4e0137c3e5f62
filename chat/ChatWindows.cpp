/*
 * Opens chat windows and holds the state they share: the IM event hub, the window keeper callback,
 * and a count of open chat windows used to cascade new ones. The hub is kept through a QPointer,
 * so it reads as null once destroyed. open finds an existing window by session id through the
 * session manager, or creates, hands over, places and counts a new one. It then shows the window
 * and marks the conversation read.
 */
#include "chat/ChatWindows.h"

#include "chat/CChartWnd.h"
#include "chat/CKeloTeamListUI.h"

#include "platform/base/Log.h"
#include "platform/im/ImClient.h"
#include "platform/im/ImEventHub.h"
#include "platform/ui/ControlRegistry.h"
#include "service/CSessionManager.h"

#include <QApplication>
#include <QScreen>

namespace kelo::chat {

namespace {

QPointer<im::ImEventHub> &hubRef()
{
    static QPointer<im::ImEventHub> hub;
    return hub;
}

// Raised for each window that open creates and lowered when that window is destroyed. The value
// before raising picks the new window's cascade position, so the first window gets 0.
int s_openCount = 0;

std::function<void(QWidget *)> &keeper()
{
    static std::function<void(QWidget *)> keep;
    return keep;
}

} // namespace

void ChatWindows::setWindowKeeper(std::function<void(QWidget *)> keep) { keeper() = std::move(keep); }

void ChatWindows::setImEvents(im::ImEventHub *hub) { hubRef() = hub; }

im::ImEventHub *ChatWindows::imEvents() { return hubRef().data(); }

void ChatWindows::registerControls()
{
    ui::ControlRegistry::add(QStringLiteral("KeloTeamList"),
                             [](QWidget *parent) -> QWidget * { return new CKeloTeamListUI(parent); });
}

CChartWnd *ChatWindows::find(const std::string &sessionId)
{
    return qobject_cast<CChartWnd *>(CSessionManager::instance().chatWindow(sessionId));
}

int ChatWindows::openCount() { return s_openCount; }

void ChatWindows::closeAll()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *chat = qobject_cast<CChartWnd *>(window))
            chat->close();
    }
}

void ChatWindows::markRead(const std::string &sessionId, bool team)
{
    CSessionManager::instance().removeUnreadSession(sessionId);
    im::ImClient::instance().markSessionRead(sessionId, team ? im::SessionType::Team : im::SessionType::P2P);
}

CChartWnd *ChatWindows::open(const TeamMemberModel &row)
{
    CChartWnd *window = find(row.id);
    if (!window) {
        const bool butler = row.typeText == QStringLiteral("管家");
        // A butler row with nothing unread and a messenger number goes to the messenger and gets
        // no window.
        if (butler && row.unreadCount == 0 && !row.qq.empty()) {
            CSessionManager::instance().openMessengerLink(row.qq, {});
            return nullptr;
        }
        // A team window is titled with the row's header text when it has one, otherwise with its
        // name.
        window = new CChartWnd(row.isTeamRow ? (row.headerText.isEmpty() ? row.name : row.headerText) : row.name,
                               row.id, row.isTeamRow);
        window->create();
        if (keeper())
            keeper()(window);
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (screen)
            window->move(CChartWnd::placement(screen->availableGeometry(), window->size(), s_openCount));
        ++s_openCount;
        QObject::connect(window, &QObject::destroyed, [] { --s_openCount; });
    }
    window->showWindow();
    window->raise();
    window->activateWindow();
    // Done for found windows too, so bringing a conversation forward always clears its unread
    // state.
    markRead(row.id, row.isTeamRow);
    return window;
}

CChartWnd *ChatWindows::open(const std::string &sessionId, bool team, const QString &name)
{
    // The team list's row carries the type, header and unread data that the butler and title rules
    // need; the row built below has none of them.
    if (CKeloTeamListUI *list = CKeloTeamListUI::current()) {
        if (const TeamMemberModel *row = list->rowOf(sessionId))
            return open(*row);
    }
    TeamMemberModel row;
    row.id = sessionId;
    row.teamId = team ? sessionId : std::string();
    row.isTeamRow = team;
    // Without a name, the session id becomes the window title.
    row.name = name.isEmpty() ? QString::fromStdString(sessionId) : name;
    return open(row);
}

} // namespace kelo::chat
