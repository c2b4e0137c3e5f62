#pragma once

#include "main/ProcessExit.h"
#include "main/TopDock.h"
#include "platform/im/ImEventHub.h"
#include "platform/im/ImTypes.h"
#include "platform/ui/SkinWindow.h"
#include "service/CSessionManager.h"

#include <QPointer>

#include <functional>
#include <memory>

class CAboutWnd;
class CFeedBackWnd;
class CHeaderIconUI;
class CSystemSetWnd;
class CTrayIconWnd;
class QLineEdit;
class QPushButton;
class QTimer;

// The small, tall window that stays on screen while the client runs: the user's card (avatar, nick, editable
// personal line), the learning buttons, the menu. It owns the tray icon, receives the IM events it acts on from
// the hub (reconnection, disconnection, kick-out, the service's forced sign-out, my name card, received
// messages for the unread list), loads the sensitive words, and ends the process through its hooks: Quit
// (sign-on logout unless auto sign-in, IM logout, then exit 0), ExitNow and RestartForAnotherUser. It tucks
// itself away at the top edge of the screen. Other windows connect to the hub themselves.
//
//   auto *main = new CMainChatWin(kelo::ProcessHooks::application(restartArguments, DesktopOpener::desktop()), imEventHub);
//   main->showWindow();
//   main->placeNearTopRight();
class CMainChatWin : public kelo::ui::SkinWindow
{
    Q_OBJECT
public:
    static constexpr int kLogoutTimeoutMs = 10000; // "pc/pc-lo"
    static constexpr int kImLogoutWaitMs = 5000; // the IM sign-out's completion, at most

    // Connects to the hub's events (the first receiver: what the sign-in brought follows in the next turn of
    // the event loop); the window itself is built by showWindow().
    CMainChatWin(kelo::ProcessHooks hooks, kelo::im::ImEventHub &imEvents, QWidget *owner = nullptr);
    ~CMainChatWin() override;

    // The class window of the learning centre, opened on a tab (0 schedule, 1 classes, 2 videos,
    // 3 downloads). Until one is set the four learning buttons stay disabled.
    void setClassWindowOpener(std::function<void(int tab)> opener);
    // Opens the chat of a session that has no chat window yet (the chat windows register themselves with
    // CSessionManager). Until one is set the unread entries open nothing and say so, and stay on the list.
    void setChatOpener(std::function<void(const kelo::UnreadSession &)> opener);

    // Near the top right corner of the work area, topmost.
    void placeNearTopRight();
    // Shown again from the tray (slides in when tucked away).
    void showFromTray();
    // Hides the window: into the tray, or minimised where there is no tray.
    void hideToTray();

    void Quit();
    void ExitNow();
    void RestartForAnotherUser();
    // The menu item of either menu, by name.
    void onMenuItem(const QString &name);
    // Opens a session's chat and takes it off the unread list (it stays when nothing can open it).
    void openSession(const std::string &sessionId);
    // Marks every unread session read and empties the list.
    void ignoreAllUnread();

    CTrayIconWnd *tray() const { return m_tray.get(); }
    const kelo::TopDock &dock() const { return m_dock; }
    // The child windows while they are open.
    CSystemSetWnd *settingsWindow() const { return m_settings; }

signals:
    // Quit has begun: the class window closes (it is not the main window's child).
    void quitting();

protected:
    QString layoutName() const override { return QStringLiteral("Main_Chart_Wnd"); }
    void initWindow() override;
    bool systemMove() const override { return false; }

    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void connectImEvents(kelo::im::ImEventHub &imEvents);
    void hostTeamList();
    void fillCard();
    void fetchMyCard();
    void showAvatar(const std::string &url);
    void setAvatarPicture(const QString &file);
    void LoadSensitiveWordByUserId();
    void wireButtons();
    void openMainMenu();
    void createTray();

    void onReceived(const kelo::im::ImMessage &msg);
    void checkForcedSignOut(const kelo::im::ImMessage &msg);
    void addUnread(const kelo::im::ImMessage &msg);
    void followUnread();
    void onKickout(const kelo::im::KickoutInfo &info);
    void onDisconnected();
    void onRelogin(const kelo::im::LoginResult &result);
    void onNameCards(const std::vector<kelo::im::NameCard> &cards);

    void editSignature();
    void finishSignature();

    void onDragFinished();
    void slideTick(bool up);

    void signOnLogout();
    void endPlayers();
    void exitOnce(int code);
    template<typename Window> void showChild(QPointer<Window> &window);

    kelo::ProcessHooks m_hooks;
    QPointer<kelo::im::ImEventHub> m_imEvents;
    bool m_exited = false;
    bool m_leaving = false; // Quit, ExitNow or Restart has begun

    std::unique_ptr<CTrayIconWnd> m_tray;
    QPointer<CSystemSetWnd> m_settings;
    QPointer<CFeedBackWnd> m_feedback;
    QPointer<CAboutWnd> m_about;
    std::function<void(int)> m_classWindowOpener;
    std::function<void(const kelo::UnreadSession &)> m_chatOpener;

    CHeaderIconUI *m_avatar = nullptr;
    QPushButton *m_nick = nullptr;
    QPushButton *m_signature = nullptr;
    QLineEdit *m_signatureEdit = nullptr;
    kelo::im::NameCard m_myCard;

    kelo::TopDock m_dock;
    QTimer *m_slideUp = nullptr;
    QTimer *m_slideDown = nullptr;
};
