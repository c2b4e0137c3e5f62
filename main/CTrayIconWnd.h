#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QVariant>

#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTimer;
class CMessageShowWnd;

namespace kelo {
class DownloadNotifier;
}
namespace kelo::im {
class ImEventHub;
}

// The notification-area icon that stands for the client while the main window is hidden: its menu (the items
// of "TrayIcon_Menu"), the balloons for a lost or restored IM connection, the blinking for unread messages
// and the new-message pop-up. One per process, owned by the main window; current() finds it.
//
// Trays have no hover: a click (activation) opens the pop-up when there are unread sessions and otherwise
// asks for the main window, like a double click. Where no tray exists (available() false) nothing shows and
// the main window keeps a taskbar entry instead.
class CTrayIconWnd : public QObject
{
    Q_OBJECT
public:
    explicit CTrayIconWnd(QObject *parent = nullptr);
    ~CTrayIconWnd() override;

    static CTrayIconWnd *current();
    static bool available();

    // Adds the icon (picture 104) with its tip.
    void create(const QString &tip);
    // Removes the icon (quit, restart, exit).
    void remove();
    bool isShown() const;

    // A balloon titled "青禾直播课堂"; the icon becomes 105 while offline and 104 otherwise.
    void showBalloon(const QString &text, bool offline);
    // A balloon whose click is told with its tag (balloonClicked); a later balloon replaces the tag.
    void showTaggedBalloon(const QString &title, const QString &text, const QVariant &tag);
    // Shows "您已断线" when the IM connection drops and "恢复通讯" when the reconnection succeeds.
    void followConnection(const kelo::im::ImEventHub &events);
    bool offline() const { return m_offline; }

    // The tip says "N 个下载中" while downloads transfer; a finished download shows a balloon with its name and
    // plays the chime when the sound is on.
    void followDownloads(kelo::DownloadNotifier *downloads);
    void setRunningDownloads(int count);
    QString toolTip() const;

    // Unread messages: the icon blinks until stopped (messages read or ignored).
    void setBlinking(bool on);
    bool blinking() const;
    // The number of unread messages drawn on the icon (none at 0).
    void setUnreadCount(int count);
    int unreadCount() const { return m_unreadCount; }

    QMenu *menu() const { return m_menu.get(); }
    // Opens the new-message pop-up at the cursor when there are unread sessions; false when there are none.
    bool showUnreadPopup(const QPoint &cursor);
    CMessageShowWnd *popup() const { return m_popup; }
    // Whether the pop-up's entries can open their conversation (a chat opener exists).
    void setSessionsOpenable(bool openable);

signals:
    void showMainWindow(); // double click, or a click without unread messages
    void menuItemClicked(
        const QString &name); // "menu_try_home", "menu_try_syset", "menu_try_unmusic", "menu_try_out"
    void openSessionsRequested(const QStringList &sessionIds); // the pop-up's item or "查看全部"
    void ignoreAllRequested(); // the pop-up's "忽略全部"
    void balloonClicked(const QVariant &tag); // the last balloon's tag (null for the untagged ones)

private:
    void buildMenu();
    void updateSoundItem();
    void applyIcon();

    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    QPointer<CMessageShowWnd> m_popup;
    QTimer *m_blink = nullptr;
    QString m_tip;
    QVariant m_balloonTag;
    int m_runningDownloads = 0;
    bool m_offline = false;
    bool m_blinkOff = false;
    int m_unreadCount = 0;
    bool m_sessionsOpenable = false;
};
