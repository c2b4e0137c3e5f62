/*
 * Drives the notification-area icon: one QSystemTrayIcon with a context menu, a blink timer and a
 * lazily created unread pop-up. A file-level pointer, which current() returns, records the
 * instance built last. applyIcon is the one place that paints the icon and tip from m_offline,
 * m_unreadCount and the blink phase, so setters change those fields and then call it. Menu
 * actions, balloon clicks and pop-up requests become this object's signals, while download and IM
 * connection events arrive through followDownloads and followConnection.
 */
#include "main/CTrayIconWnd.h"

#include "download/CDbManager.h"
#include "download/DownloadNotifier.h"
#include "download/UserSettings.h"
#include "main/Sounds.h"
#include "main/CMessageShowWnd.h"
#include "main/TrayLogic.h"
#include "platform/base/Log.h"
#include "platform/im/ImEventHub.h"
#include "platform/ui/Skin.h"
#include "service/CSessionManager.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// Set by each constructor and cleared only by the destructor of that same instance, so deleting an
// earlier instance leaves a later one's pointer in place.
CTrayIconWnd *g_current = nullptr;
// Half a blink: the icon is blank for 500 ms, then shown for 500 ms.
constexpr int kBlinkMs = 500;

QIcon trayPicture(int id)
{
    QIcon icon;
    const QString name = QStringLiteral("Tray_%1.png").arg(id);
    // A 1x and a 2x pixmap of the same skin picture, so the tray can take the one that suits the
    // screen.
    icon.addPixmap(kelo::ui::skin::pixmap(name, 1.0));
    icon.addPixmap(kelo::ui::skin::pixmap(name, 2.0));
    return icon;
}

// The picture with the count in a red disc at its top right ("99+" above 99).
QIcon withCount(const QIcon &icon, int count)
{
    // A count of zero or below returns the picture unchanged.
    if (count <= 0)
        return icon;
    QIcon out;
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap = icon.pixmap(QSize(32, 32), scale);
        const qreal side = 32;
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // On the 32-unit side the disc starts at x 13.44 and is 18.56 wide and high, filling the
        // top right corner.
        const QRectF disc(side * 0.42, 0, side * 0.58, side * 0.58);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xf0, 0x4d, 0x4d));
        painter.drawEllipse(disc);
        QFont font = painter.font();
        // The three characters of "99+" need the smaller 8 px font to fit in the disc.
        font.setPixelSize(count > 99 ? 8 : 12);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(disc, Qt::AlignCenter, count > 99 ? QStringLiteral("99+") : QString::number(count));
        painter.end();
        out.addPixmap(pixmap);
    }
    return out;
}

} // namespace

CTrayIconWnd::CTrayIconWnd(QObject *parent)
    : QObject(parent)
    , m_icon(std::make_unique<QSystemTrayIcon>())
    , m_blink(new QTimer(this))
{
    g_current = this;
    buildMenu();
    m_blink->setInterval(kBlinkMs);
    // Each tick flips the phase and repaints, so one full blink takes two ticks.
    connect(m_blink, &QTimer::timeout, this, [this] {
        m_blinkOff = !m_blinkOff;
        applyIcon();
    });
    // The tag is read at click time, so it is that of the latest balloon; showBalloon resets it to
    // a null QVariant.
    connect(m_icon.get(), &QSystemTrayIcon::messageClicked, this, [this] { emit balloonClicked(m_balloonTag); });
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                switch (reason) {
                case QSystemTrayIcon::DoubleClick:
                    emit showMainWindow();
                    break;
                case QSystemTrayIcon::Trigger:
                    // A single click opens the unread pop-up when something is unread, and
                    // otherwise acts like a double click.
                    if (!showUnreadPopup(QCursor::pos()))
                        emit showMainWindow();
                    break;
                default:
                    break;
                }
            });
}

CTrayIconWnd::~CTrayIconWnd()
{
    if (g_current == this)
        g_current = nullptr;
    // m_popup is created without a parent argument and deleted here; through the QPointer this is
    // a no-op once it is already gone.
    delete m_popup;
}

CTrayIconWnd *CTrayIconWnd::current()
{
    return g_current;
}

bool CTrayIconWnd::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void CTrayIconWnd::buildMenu()
{
    m_menu = std::make_unique<QMenu>();
    // The name pointer is captured as is, and every caller below passes a string literal. The
    // action's object name is what menuItemClicked reports.
    const auto add = [this](const char *name, const QString &text) {
        QAction *action = m_menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this,
                [this, name] { emit menuItemClicked(QString::fromLatin1(name)); });
    };
    add("menu_try_home", tr("打开主页"));
    add("menu_try_syset", tr("系统设置"));
    add("menu_try_unmusic", kelo::tray::soundMenuLabel(true));
    m_menu->addSeparator();
    add("menu_try_out", tr("退出"));
    // The sound item's text is refreshed just before each showing, so it follows the current
    // setting without listening for changes.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &CTrayIconWnd::updateSoundItem);
    m_icon->setContextMenu(m_menu.get());
}

void CTrayIconWnd::updateSoundItem()
{
    if (auto *item = m_menu->findChild<QAction *>(QStringLiteral("menu_try_unmusic")))
        item->setText(kelo::tray::soundMenuLabel(kelo::UserSettings::instance().soundOn()));
}

void CTrayIconWnd::create(const QString &tip)
{
    m_tip = tip;
    // Creating the icon resets it to the online picture before painting.
    m_offline = false;
    applyIcon();
    if (!available())
        KLOG_INFO << "no system tray: the main window keeps a taskbar entry";
    m_icon->show();
}

void CTrayIconWnd::remove()
{
    m_blink->stop();
    m_icon->hide();
    if (m_popup)
        m_popup->hidePopup();
}

bool CTrayIconWnd::isShown() const
{
    return m_icon->isVisible();
}

void CTrayIconWnd::applyIcon()
{
    // In the blank phase both the picture and the tip are cleared; setRunningDownloads keeps to
    // this by leaving the tip alone then.
    if (m_blinkOff) {
        m_icon->setIcon(QIcon());
        m_icon->setToolTip(QString());
        return;
    }
    // Example: offline with 3 unread paints picture 105 with a "3" disc; online with 0 unread
    // paints plain 104.
    m_icon->setIcon(withCount(trayPicture(m_offline ? 105 : 104), m_unreadCount));
    m_icon->setToolTip(toolTip());
}

QString CTrayIconWnd::toolTip() const
{
    // The unread-count template is filled with the tip and the count, then trayTip adds the
    // running download count.
    const QString base = m_unreadCount > 0 ? tr("%1(%2条未读消息)").arg(m_tip).arg(m_unreadCount) : m_tip;
    return kelo::tray::trayTip(base, m_runningDownloads);
}

void CTrayIconWnd::setRunningDownloads(int count)
{
    m_runningDownloads = count;
    if (!m_blinkOff)
        m_icon->setToolTip(toolTip());
}

void CTrayIconWnd::followDownloads(kelo::DownloadNotifier *downloads)
{
    connect(downloads, &kelo::DownloadNotifier::runningCountChanged, this, &CTrayIconWnd::setRunningDownloads);
    connect(downloads, &kelo::DownloadNotifier::downFinished, this, [this](const QString &taskId, int code) {
        // Only code 0 counts as a finished download; other codes show nothing and play nothing.
        if (code != 0)
            return;
        const kelo::DownTaskRecord row = kelo::CDbManager::instance().GetDownRecord(taskId.toStdString());
        // The file name is cut to 256 characters, like every balloon text here.
        m_icon->showMessage(tr("下载完成"), QString::fromStdString(row.fileName).left(256),
                            trayPicture(m_offline ? 105 : 104));
        kelo::Sounds::play(kelo::Sounds::Sound::Online);
    });
}

void CTrayIconWnd::setUnreadCount(int count)
{
    // An unchanged count skips repainting.
    if (m_unreadCount == count)
        return;
    m_unreadCount = count;
    applyIcon();
}

void CTrayIconWnd::showBalloon(const QString &text, bool offline)
{
    m_offline = offline;
    m_balloonTag = {};
    applyIcon();
    m_icon->showMessage(tr("青禾直播课堂"), text.left(256), trayPicture(offline ? 105 : 104));
}

void CTrayIconWnd::showTaggedBalloon(const QString &title, const QString &text, const QVariant &tag)
{
    m_balloonTag = tag;
    m_icon->showMessage(title, text.left(256), trayPicture(m_offline ? 105 : 104));
}

void CTrayIconWnd::followConnection(const kelo::im::ImEventHub &events)
{
    using kelo::im::ImEventHub;
    connect(&events, &ImEventHub::disconnected, this, [this] { showBalloon(tr("您已断线"), true); });
    connect(&events, &ImEventHub::reloggedIn, this, [this](const kelo::im::LoginResult &result) {
        if (result.code == kelo::im::kResSuccess && result.relogin)
            showBalloon(tr("恢复通讯"), false);
    });
}

void CTrayIconWnd::setBlinking(bool on)
{
    // Repeating the current state does nothing. Stopping also forces the visible phase, so the
    // icon is not left blank.
    if (on == m_blink->isActive())
        return;
    if (on) {
        m_blink->start();
    } else {
        m_blink->stop();
        m_blinkOff = false;
        applyIcon();
    }
}

bool CTrayIconWnd::blinking() const
{
    return m_blink->isActive();
}

void CTrayIconWnd::setSessionsOpenable(bool openable)
{
    m_sessionsOpenable = openable;
    if (m_popup)
        m_popup->setEntriesOpenable(openable);
}

bool CTrayIconWnd::showUnreadPopup(const QPoint &cursor)
{
    // Fetched on every click, so the pop-up lists the sessions unread at that moment.
    const std::vector<kelo::UnreadSession> sessions = kelo::CSessionManager::instance().unreadSessions();
    if (sessions.empty())
        return false;
    // Created once and reused; its two requests are passed on as this object's signals.
    if (!m_popup) {
        m_popup = new CMessageShowWnd;
        connect(m_popup, &CMessageShowWnd::openSessionsRequested, this, &CTrayIconWnd::openSessionsRequested);
        connect(m_popup, &CMessageShowWnd::ignoreAllRequested, this, &CTrayIconWnd::ignoreAllRequested);
    }
    // Covers a pop-up created after setSessionsOpenable was called, which had no pop-up to update
    // then.
    m_popup->setEntriesOpenable(m_sessionsOpenable);
    m_popup->showFor(sessions, cursor);
    return true;
}
