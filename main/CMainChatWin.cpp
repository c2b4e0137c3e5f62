/*
 * Runs the main window after sign-in. It shows the user's card and avatar, hosts the optional team
 * list, wires the menus and learning buttons, and keeps the tray in step with the unread list held
 * by CSessionManager. IM events arrive as signals from the hub. Callbacks from ImClient go back
 * through onUiThread with a QPointer and are dropped once the window is gone. TopDock decides when
 * the window slides behind the top edge or back, and two timers move it. Quit, ExitNow and
 * RestartForAnotherUser set m_leaving first, so only one runs, and end through exitOnce.
 */
#include "main/CMainChatWin.h"

#include "controls/CHeaderIconUI.h"
#include "controls/CMessageBoxWnd.h"
#include "download/CDownManager.h"
#include "download/UserSettings.h"
#include "download/DownloadFolder.h"
#include "login/SavedAccounts.h"
#include "main/CAboutWnd.h"
#include "main/CFeedBackWnd.h"
#include "main/CMainMenuWnd.h"
#include "main/CMessageShowWnd.h"
#include "main/CSystemSetWnd.h"
#include "main/CTrayIconWnd.h"
#include "main/ForcedSignOut.h"
#include "main/MainWindowData.h"
#include "main/Sounds.h"
#include "main/TrayLogic.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/im/ImClient.h"
#include "platform/ui/ControlRegistry.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/PlainText.h"
#include "service/CUserManager.h"
#include "service/ServiceRequest.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <future>

using kelo::CSessionManager;
using kelo::CUserManager;
using kelo::im::ImClient;

namespace {

// Height of the caption band, measured from the top of body(), where a left press starts a docking
// drag.
constexpr int kCaptionHeight = 50;
// Margin on each side of the caption band that does not start a drag. With a body 300 px wide,
// presses at x 20 to 279 count.
constexpr int kCaptionInset = 20;
// Grace period passed to endStartedPlayers together with the list of players.
constexpr auto kPlayerGrace = std::chrono::milliseconds(1500);

// Runs `work` on the UI thread with the window, if it still exists then. The pointer is only read there.
template<typename Work> void onUiThread(const QPointer<CMainChatWin> &window, Work work)
{
    // The call is queued on qApp rather than on the window, so it is posted even when the window
    // is already gone. The copied QPointer is checked only when the work runs on the UI thread.
    QMetaObject::invokeMethod(
        qApp,
        [window, work = std::move(work)]() mutable {
            if (window)
                work(window.data());
        },
        Qt::QueuedConnection);
}

// The order matters: the index in this array is the tab number that wireButtons passes to the
// class-window opener.
const QString learningButtons[] = {QStringLiteral("main_btn_date"), QStringLiteral("main_btn_class"),
                                   QStringLiteral("main_btn_video"), QStringLiteral("main_btn_down")};

} // namespace

CMainChatWin::CMainChatWin(kelo::ProcessHooks hooks, kelo::im::ImEventHub &imEvents, QWidget *owner)
    : SkinWindow(owner)
    , m_hooks(std::move(hooks))
    , m_imEvents(&imEvents)
    , m_slideUp(new QTimer(this))
    , m_slideDown(new QTimer(this))
{
    // Both slide timers tick at TopDock's pace, and each tick moves the window one step in
    // slideTick.
    m_slideUp->setInterval(kelo::TopDock::kTickMs);
    m_slideDown->setInterval(kelo::TopDock::kTickMs);
    connect(m_slideUp, &QTimer::timeout, this, [this] { slideTick(true); });
    connect(m_slideDown, &QTimer::timeout, this, [this] { slideTick(false); });
    // When a drag of the window ends, TopDock decides whether the window docks at the top edge.
    connect(this, &SkinWindow::dragFinished, this, &CMainChatWin::onDragFinished);
    connectImEvents(imEvents);
}

// The child windows are top-level windows of their own (no parent): they end with the main window.
CMainChatWin::~CMainChatWin()
{
    // Deleting the data of a cleared QPointer deletes nullptr, so children that have already
    // closed are skipped.
    delete m_settings.data();
    delete m_feedback.data();
    delete m_about.data();
}

void CMainChatWin::connectImEvents(kelo::im::ImEventHub &imEvents)
{
    using kelo::im::ImEventHub;
    connect(&imEvents, &ImEventHub::reloggedIn, this, &CMainChatWin::onRelogin);
    connect(&imEvents, &ImEventHub::kickedOut, this, &CMainChatWin::onKickout);
    connect(&imEvents, &ImEventHub::disconnected, this, &CMainChatWin::onDisconnected);
    connect(&imEvents, &ImEventHub::messageReceived, this, &CMainChatWin::onReceived);
    connect(&imEvents, &ImEventHub::nameCardsChanged, this, &CMainChatWin::onNameCards);
}

void CMainChatWin::setClassWindowOpener(std::function<void(int tab)> opener)
{
    // The opener may be stored before initWindow. initWindow calls this again with the stored
    // opener, so the buttons built by the layout get the matching state.
    m_classWindowOpener = std::move(opener);
    for (const QString &name : learningButtons) {
        if (auto *button = findOptional<QPushButton>(name)) {
            // Without an opener the learning buttons are disabled, and their tooltip says the
            // learning centre is not open yet.
            button->setEnabled(bool(m_classWindowOpener));
            button->setToolTip(m_classWindowOpener ? QString() : tr("学习中心即将开放，敬请期待"));
        }
    }
}

void CMainChatWin::setChatOpener(std::function<void(const kelo::UnreadSession &)> opener)
{
    m_chatOpener = std::move(opener);
    // The tray is built in initWindow, so an opener set before then reaches the tray in createTray
    // instead.
    if (m_tray)
        m_tray->setSessionsOpenable(bool(m_chatOpener));
}

// ---- building the window ------------------------------------------------------------------------------

void CMainChatWin::initWindow()
{
    m_avatar = find<CHeaderIconUI>(QStringLiteral("btn_login_header"));
    m_nick = find<QPushButton>(QStringLiteral("lab_login_name"));
    if (m_nick)
        m_nick->setFocusPolicy(Qt::NoFocus); // shows the name; nothing to press
    m_signature = find<QPushButton>(QStringLiteral("btn_signation"));
    m_signatureEdit = find<QLineEdit>(QStringLiteral("lab_login_desc"));
    if (m_signatureEdit)
        m_signatureEdit->setMaxLength(50);
    setWindowIcon(QIcon(QStringLiteral(":/skin/img/Tray_104.png")));
    kelo::ui::makeTabStops(this, {QStringLiteral("btn_set"), QStringLiteral("btn_signation"), QStringLiteral("main_btn_date"),
                                  QStringLiteral("main_btn_class"), QStringLiteral("main_btn_video"),
                                  QStringLiteral("main_btn_down"), QStringLiteral("main_btn_questions"),
                                  QStringLiteral("main_btn_answer")});
    // The team list resizes the window before the card is filled. setClassWindowOpener re-applies
    // the stored opener now that the learning buttons exist.
    hostTeamList();
    fillCard();
    wireButtons();
    setClassWindowOpener(std::move(m_classWindowOpener));
    createTray();
    // Tool kind when a tray icon is available, App kind otherwise.
    setKind(CTrayIconWnd::available() ? Kind::Tool : Kind::App);
    kelo::Sounds::play(kelo::Sounds::Sound::Online);
    kelo::DownloadFolder::CheckDownloadPath(true);
    LoadSensitiveWordByUserId();
    fetchMyCard();
}

// The team list comes from the chat library when the client has one (its tag is registered): it takes the
// place under the learning buttons, and the window grows for it as far as the screen's work area allows.
void CMainChatWin::hostTeamList()
{
    auto *buttons = find<QWidget>(QStringLiteral("ver_buttons"));
    auto *column = buttons ? qobject_cast<QVBoxLayout *>(buttons->layout()) : nullptr;
    const QString tag = QStringLiteral("KeloTeamList");
    // Nothing is added unless ver_buttons has a vertical box layout and the tag is registered.
    if (!column || !kelo::ui::ControlRegistry::contains(tag))
        return;
    QWidget *list = kelo::ui::ControlRegistry::create(tag, buttons);
    if (!list)
        return;
    list->setObjectName(QStringLiteral("list_main_teams"));
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // teamListGrowth limits the growth by the height of the screen's work area. Without a screen,
    // the list grows by the default kTeamListHeight.
    const int growth = screen ? kelo::mainwin::teamListGrowth(screen->availableGeometry().height(), height())
                              : kelo::mainwin::kTeamListHeight;
    list->setMinimumHeight(kelo::mainwin::kTeamListLeast);
    // Inserted before the column's last item with stretch 1, so the list takes the extra height.
    column->insertWidget(column->count() - 1, list, 1);
    QWidget *root = body(); // the layout fixes its height: it grows as well
    root->setMinimumHeight(root->minimumHeight() + growth);
    root->setMaximumHeight(root->maximumHeight() + growth);
    // The window's own size is fixed at the new height as well.
    setFixedSize(width(), height() + growth);
}

void CMainChatWin::fetchMyCard()
{
    const std::string me = CUserManager::instance().imAccount();
    const QPointer<CMainChatWin> self(this);
    // Asks the IM library for the user's own card. Only a card whose account matches is kept, and
    // it replaces the card that fillCard started with.
    ImClient::instance().getNameCards({me}, [self, me](const std::vector<kelo::im::NameCard> &cards) {
        onUiThread(self, [cards, me](CMainChatWin *w) {
            for (const kelo::im::NameCard &card : cards) {
                if (card.account == me)
                    w->m_myCard = card;
            }
        });
    });
}

void CMainChatWin::fillCard()
{
    // Reads a copy of the user record. m_myCard starts from its sign until fetchMyCard or
    // onNameCards replaces the card.
    const kelo::UserModel user = CUserManager::instance().user();
    if (m_nick)
        m_nick->setText(QString::fromStdString(user.userNick));
    const QString line = kelo::mainwin::personalLine(QString::fromStdString(user.sign));
    if (m_signature) {
        m_signature->setText(line);
        m_signature->setToolTip(kelo::ui::plainToolTip(line));
    }
    m_myCard.account = CUserManager::instance().imAccount();
    m_myCard.sign = user.sign;
    if (m_signatureEdit) {
        // The edit shows personalLine of an empty text as a hint, and it stays hidden until the
        // user clicks the line.
        m_signatureEdit->setPlaceholderText(kelo::mainwin::personalLine({}));
        m_signatureEdit->hide();
    }
    if (auto *error = findOptional(QStringLiteral("lab_error")))
        error->hide();
    showAvatar(user.picUrl);
}

void CMainChatWin::setAvatarPicture(const QString &file)
{
    if (m_avatar)
        m_avatar->SetBkImage(file);
    // Records the file under the user's id, so lookups of AvatarFile for this user get the same
    // file.
    CUserManager::instance().setName(CUserManager::NameMap::AvatarFile,
                                     CUserManager::instance().user().userId, file);
}

// The avatar from the cache of the IM data folder, else downloaded into it (under a temporary name, kept
// only when it is a picture).
void CMainChatWin::showAvatar(const std::string &url)
{
    const QString defaultAvatar = CUserManager::defaultImageName(CUserManager::DefaultImage::Avatar72);
    const QString file = kelo::mainwin::avatarCacheFile(CUserManager::instance().userDataDir(), url);
    // With no cache file name, the default picture is shown and nothing is downloaded.
    if (file.isEmpty()) {
        if (m_avatar)
            m_avatar->SetBkImage(defaultAvatar);
        return;
    }
    // A cached file is used only when it still loads as an image; a broken one is downloaded
    // again.
    if (QFile::exists(file) && !QImage(file).isNull()) {
        setAvatarPicture(file);
        return;
    }
    // The default picture shows while the download runs.
    if (m_avatar)
        m_avatar->SetBkImage(defaultAvatar);
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Downloading to a ".part" file means a half-written download is never taken for the cached
    // picture.
    const QString partial = file + QStringLiteral(".part");
    ImClient::instance().download(
        url, partial.toStdString(),
        [self = QPointer<CMainChatWin>(this), file, partial, defaultAvatar](int code, const std::string &) {
            onUiThread(self, [code, file, partial, defaultAvatar](CMainChatWin *w) {
                // A download counts only with a success code, a non-empty file and a loadable
                // image.
                const bool picture = code == kelo::im::kResSuccess && QFileInfo(partial).size() > 0
                    && !QImage(partial).isNull();
                // An old file is removed first, because QFile::rename does not overwrite. If
                // removing or renaming fails, the download is dropped like a failed one.
                if (picture && (!QFile::exists(file) || QFile::remove(file))
                    && QFile::rename(partial, file)) {
                    w->setAvatarPicture(file);
                    return;
                }
                KLOG_WARN << "avatar not downloaded, code:[" << code << "]";
                QFile::remove(partial);
                // On failure, the default picture's file name is recorded as the avatar.
                w->setAvatarPicture(defaultAvatar);
            });
        });
}

void CMainChatWin::LoadSensitiveWordByUserId()
{
    const std::string path = kelo::mainwin::sensitiveWordsPath(CUserManager::instance().user().userId);
    KLOG_DEBUG << "url:[" << path << "]";
    // The callback holds no window pointer. A failed or unreadable reply leaves the sensitive
    // words as they were.
    kelo::service::send(kelo::service::clientApiCall(path, [](const kelo::http::HttpReply &reply) {
        if (const auto words = kelo::mainwin::readSensitiveWords(reply.succeeded(), reply.body))
            CSessionManager::instance().setSensitiveWords(*words);
    }));
}

void CMainChatWin::createTray()
{
    m_tray = std::make_unique<CTrayIconWnd>();
    connect(m_tray.get(), &CTrayIconWnd::showMainWindow, this, &CMainChatWin::showFromTray);
    connect(m_tray.get(), &CTrayIconWnd::menuItemClicked, this, &CMainChatWin::onMenuItem);
    connect(m_tray.get(), &CTrayIconWnd::openSessionsRequested, this, [this](const QStringList &ids) {
        for (const QString &id : ids)
            openSession(id.toStdString());
    });
    connect(m_tray.get(), &CTrayIconWnd::ignoreAllRequested, this, &CMainChatWin::ignoreAllUnread);
    if (m_imEvents)
        m_tray->followConnection(*m_imEvents);
    m_tray->setSessionsOpenable(bool(m_chatOpener));
    m_tray->followDownloads(kelo::CDownManager::instance().notifier());
    m_tray->create(tr("青禾直播课堂"));
    // Every change of the unread list recounts the tray, and the direct call below sets the
    // starting state.
    connect(&CSessionManager::instance().unreadNotifier(), &kelo::UnreadNotifier::changed, this,
            &CMainChatWin::followUnread);
    followUnread();
}

// The tray blinks and shows the number while any conversation has unread messages.
void CMainChatWin::followUnread()
{
    if (!m_tray)
        return;
    // Example: two conversations with 3 and 2 unread messages give 5 and a blinking tray, while no
    // unread messages give 0 and a still icon.
    int total = 0;
    for (const kelo::UnreadSession &entry : CSessionManager::instance().unreadSessions())
        total += entry.unreadCount;
    m_tray->setUnreadCount(total);
    m_tray->setBlinking(total > 0);
}

void CMainChatWin::wireButtons()
{
    onClick(QStringLiteral("btn_set"), [this] { openMainMenu(); });
    onClick(QStringLiteral("btn_min"), [this] { hideToTray(); });
    onClick(QStringLiteral("btn_close"), [this] {
        // The close button hides the window to the tray when the user chose that in the settings;
        // otherwise it quits.
        if (kelo::UserSettings::instance().hideOnClose()) {
            hideToTray();
            return;
        }
        KLOG_INFO << "btn_close clicked";
        Quit();
    });
    for (int tab = 0; tab < 4; ++tab) {
        // tab is captured by value, so each button passes its own index from 0 to 3.
        onClick(learningButtons[tab], [this, tab] {
            if (m_classWindowOpener)
                m_classWindowOpener(tab);
        });
    }
    onClick(QStringLiteral("main_btn_questions"), [] {
        CSessionManager::instance().SafeOpenUrl(
            QString::fromStdString(CUserManager::instance().user().tkDomainPath));
    });
    onClick(QStringLiteral("main_btn_answer"), [] {
        // The bang domain is joined without a separator, so it needs its own trailing slash:
        // subject 12 gives <bangDomainPath>zanti/sku/12.
        const QString address = QString::fromStdString(CUserManager::instance().user().bangDomainPath)
            + QStringLiteral("zanti/sku/") + QString::number(CUserManager::instance().currentSubject());
        CSessionManager::instance().SafeOpenUrl(address);
    });
    onClick(QStringLiteral("btn_signation"), [this] { editSignature(); });
    // Losing focus and pressing Return both end the edit. finishSignature returns at once when the
    // edit is already hidden.
    on(kelo::ui::Notify::KillFocus, QStringLiteral("lab_login_desc"),
       [this](const kelo::ui::Notification &) { finishSignature(); });
    on(kelo::ui::Notify::Return, QStringLiteral("lab_login_desc"),
       [this](const kelo::ui::Notification &) { finishSignature(); });
}

void CMainChatWin::openMainMenu()
{
    // A new menu is built each time. Its items reach onMenuItem, the same handler as the tray
    // menu.
    auto *menu = new CMainMenuWnd(this);
    connect(menu, &CMainMenuWnd::itemClicked, this, &CMainChatWin::onMenuItem);
    QWidget *anchor = body() ? body() : this;
    // The menu pops up 190 px to the right of and 30 px below the top-left corner of body().
    menu->popupAt(anchor->mapToGlobal(QPoint(190, 30)));
}

template<typename Window> void CMainChatWin::showChild(QPointer<Window> &window)
{
    // A child window is built and centred only when none exists. Its QPointer clears when it is
    // destroyed, so the next call builds a fresh one. When create fails, nothing is shown.
    if (!window) {
        window = new Window;
        if (!window->create())
            return;
        window->centerOverOwner();
    }
    window->showWindow();
}

void CMainChatWin::onMenuItem(const QString &name)
{
    KLOG_INFO << name << " clicked";
    // Items from the main menu and from the tray menu (the menu_try_ names) arrive here. Names not
    // listed below are only logged.
    if (name == QLatin1String("menu_help")) {
        CSessionManager::instance().SafeOpenUrl(
            QString::fromStdString(kelo::DeploySettings::current().helpPage()), true);
    } else if (name == QLatin1String("menu_quit") || name == QLatin1String("menu_try_out")) {
        Quit();
    } else if (name == QLatin1String("menu_aboutus")) {
        showChild(m_about);
    } else if (name == QLatin1String("menu_sysset") || name == QLatin1String("menu_try_syset")) {
        showChild(m_settings);
    } else if (name == QLatin1String("menu_feedback")) {
        showChild(m_feedback);
    } else if (name == QLatin1String("menu_change")) {
        RestartForAnotherUser();
    } else if (name == QLatin1String("menu_try_home")) {
        showFromTray();
    } else if (name == QLatin1String("menu_try_unmusic")) {
        kelo::UserSettings &settings = kelo::UserSettings::instance();
        // Flips the stored sound setting.
        settings.setSoundOn(!settings.soundOn());
    }
}

// ---- showing and hiding -------------------------------------------------------------------------------

void CMainChatWin::placeNearTopRight()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Places the window 80 px in from the right edge of the work area, at the gap placedTopGap
    // gives for the work-area and window heights, and keeps it above other windows.
    move(area.right() - width() - 80, area.top() + kelo::mainwin::placedTopGap(area.height(), height()));
    setTopmost(true);
}

void CMainChatWin::showFromTray()
{
    // A minimised window is restored before it is shown.
    if (isMinimized())
        showNormal();
    showWindow();
    // When TopDock asks for a slide down, the window is treated as if the pointer had entered it
    // and slides into view.
    if (m_dock.shownFromTray(y()) == kelo::TopDock::Slide::Down) {
        m_dock.pointerEntered(y());
        m_slideDown->start();
    }
}

void CMainChatWin::hideToTray()
{
    // Without a tray icon the window is minimised instead, so it can still be brought back.
    if (m_tray && CTrayIconWnd::available())
        hide();
    else
        showMinimized();
}

void CMainChatWin::closeEvent(QCloseEvent *event)
{
    KLOG_INFO << "Receive WM_CLOSE Message";
    // Close requests are refused. The process ends only through Quit, ExitNow or
    // RestartForAnotherUser.
    event->ignore();
}

// ---- top-edge docking ---------------------------------------------------------------------------------

void CMainChatWin::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && body()) {
        // The press point, mapped into body() coordinates, decides whether it lies in the caption
        // band.
        const QPoint local = body()->mapFrom(this, event->position().toPoint());
        if (local.y() >= 0 && local.y() < kCaptionHeight && local.x() >= kCaptionInset
            && local.x() < body()->width() - kCaptionInset)
            m_dock.dragStarted();
    }
    SkinWindow::mousePressEvent(event);
}

void CMainChatWin::onDragFinished()
{
    // dragEnded gives a top position only when TopDock docks the window. The window then moves
    // there and stays on top.
    if (const auto top = m_dock.dragEnded(y())) {
        move(x(), *top);
        setTopmost(true);
    }
}

void CMainChatWin::leaveEvent(QEvent *event)
{
    SkinWindow::leaveEvent(event);
    // The leave counts only when the cursor is really outside the window's frame.
    if (frameGeometry().contains(QCursor::pos()))
        return;
    if (m_dock.pointerLeft(y()) == kelo::TopDock::Slide::Up) {
        // The slide down is stopped first, so the two timers never move the window against each
        // other.
        m_slideDown->stop();
        m_slideUp->start();
    }
}

void CMainChatWin::enterEvent(QEnterEvent *event)
{
    SkinWindow::enterEvent(event);
    if (m_dock.pointerEntered(y()) == kelo::TopDock::Slide::Down) {
        m_slideUp->stop();
        m_slideDown->start();
    }
}

void CMainChatWin::slideTick(bool up)
{
    // Each tick takes the next position from TopDock. When the step is finished, the timer stops
    // and the dock records the new state.
    const kelo::TopDock::Step step = up ? kelo::TopDock::slideUpStep(y(), height()) : kelo::TopDock::slideDownStep(y());
    move(x(), step.top);
    if (!step.finished)
        return;
    if (up) {
        m_slideUp->stop();
        m_dock.slideUpFinished();
    } else {
        m_slideDown->stop();
        m_dock.slideDownFinished();
    }
}

// ---- the personal line --------------------------------------------------------------------------------

void CMainChatWin::editSignature()
{
    if (!m_signature || !m_signatureEdit)
        return;
    m_signature->hide();
    // The edit starts from m_myCard's sign, which is the last sign the IM library accepted or
    // sent.
    m_signatureEdit->setText(QString::fromStdString(m_myCard.sign));
    m_signatureEdit->show();
    m_signatureEdit->setFocus();
}

void CMainChatWin::finishSignature()
{
    if (!m_signatureEdit || m_signatureEdit->isHidden())
        return;
    const QString text = m_signatureEdit->text();
    const auto editDone = [](CMainChatWin *w) {
        w->m_signatureEdit->hide();
        w->m_signature->show();
    };
    // An unchanged text closes the edit at once, without a call.
    if (text.toStdString() == m_myCard.sign) {
        editDone(this);
        return;
    }
    // The card sent is the current card with the new sign. The label changes right away, but
    // m_myCard follows only when the IM library reports success.
    kelo::im::NameCard card = m_myCard;
    card.account = CUserManager::instance().imAccount();
    card.sign = text.toStdString();
    const QString line = kelo::mainwin::personalLine(text);
    m_signature->setText(line);
    m_signature->setToolTip(kelo::ui::plainToolTip(line));
    ImClient::instance().updateMyNameCard(card,
                                          [self = QPointer<CMainChatWin>(this), card, editDone](int code) {
                                              onUiThread(self, [code, card, editDone](CMainChatWin *w) {
                                                  // The edit closes on any answer, whether the update
                                                  // succeeded or not.
                                                  editDone(w);
                                                  if (code == kelo::im::kResSuccess)
                                                      w->m_myCard = card;
                                              });
                                          });
}

void CMainChatWin::onNameCards(const std::vector<kelo::im::NameCard> &cards)
{
    const std::string me = CUserManager::instance().imAccount();
    for (const kelo::im::NameCard &card : cards) {
        if (card.account != me)
            continue;
        m_myCard = card;
        // An empty name leaves the name map alone, and the nick shows the account instead.
        if (!card.name.empty())
            CUserManager::instance().setName(CUserManager::NameMap::DisplayName, me,
                                             QString::fromStdString(card.name));
        if (m_nick)
            m_nick->setText(QString::fromStdString(card.name.empty() ? card.account : card.name));
        const QString line = kelo::mainwin::personalLine(QString::fromStdString(card.sign));
        if (m_signature) {
            m_signature->setText(line);
            m_signature->setToolTip(kelo::ui::plainToolTip(line));
        }
    }
}

// ---- IM events ----------------------------------------------------------------------------------------

void CMainChatWin::onReceived(const kelo::im::ImMessage &msg)
{
    // Service messages go only to the sign-out check and never count as unread.
    if (msg.fromService) {
        checkForcedSignOut(msg);
        return;
    }
    addUnread(msg);
}

// Only the service's own topic carries the command (onReceived checks); the same text from a peer is a chat
// message.
void CMainChatWin::checkForcedSignOut(const kelo::im::ImMessage &msg)
{
    // m_leaving also keeps a second command from opening another box while the first box is shown.
    if (m_leaving)
        return;
    // The check gets the current ticket. When no command comes back, nothing happens.
    const auto command = kelo::readForcedSignOut(msg.content, CUserManager::instance().user().ticket);
    if (!command)
        return;
    // m_leaving blocks the other exits while the box is shown. It is cleared again just before
    // ExitNow, which would return at once if it were still set.
    m_leaving = true;
    kelo::Sounds::play(kelo::Sounds::Sound::Offline);
    CMessageBoxWnd::ShowMessageBox(false, command->message, tr("确定"), this, 1);
    m_leaving = false;
    ExitNow();
}

void CMainChatWin::addUnread(const kelo::im::ImMessage &msg)
{
    if (!kelo::tray::countsAsUnread(msg, CUserManager::instance().imAccount()))
        return;
    if (CSessionManager::instance().chatWindow(msg.sessionId))
        return; // the open chat shows it
    CUserManager &users = CUserManager::instance();
    // Team messages are named after the team and all others after the sender. The name and avatar
    // come from the name maps.
    const std::string &key = msg.sessionType == kelo::im::SessionType::Team ? msg.sessionId : msg.sender;
    const QString name = users.name(CUserManager::NameMap::DisplayName, key);
    const QString avatar = users.name(CUserManager::NameMap::AvatarFile, key);
    CSessionManager &sessions = CSessionManager::instance();
    // unreadAfter returns the list with this message added, and the whole list is stored back.
    sessions.setUnreadSession(kelo::tray::unreadAfter(sessions.unreadSessions(), msg, name, avatar));
    if (m_tray)
        m_tray->setBlinking(true);
}

void CMainChatWin::onKickout(const kelo::im::KickoutInfo &info)
{
    KLOG_INFO << "Nim 被踢.";
    // Only a kick for the same client type ends the process; any other reason is only logged.
    if (info.reason != kelo::im::kKickReasonSameType || m_leaving)
        return;
    m_leaving = true;
    kelo::Sounds::play(kelo::Sounds::Sound::Offline);
    CMessageBoxWnd::ShowMessageBox(false, tr("您得账号在异地登录,被迫下线!"), tr("确定"), this, 1);
    m_leaving = false;
    ExitNow();
}

// The tray shows the balloons itself (it follows the hub).
void CMainChatWin::onDisconnected()
{
    KLOG_INFO << "Nim 您已断线.";
    kelo::Sounds::play(kelo::Sounds::Sound::Offline);
}

void CMainChatWin::onRelogin(const kelo::im::LoginResult &result)
{
    KLOG_INFO << "Nim 恢复通讯.";
    // The sound plays only for a successful sign-in that the result marks as a relogin.
    if (result.code == kelo::im::kResSuccess && result.relogin)
        kelo::Sounds::play(kelo::Sounds::Sound::Online);
}

// ---- sessions -----------------------------------------------------------------------------------------

void CMainChatWin::openSession(const std::string &sessionId)
{
    CSessionManager &sessions = CSessionManager::instance();
    const std::vector<kelo::UnreadSession> list = sessions.unreadSessions();
    const auto entry = std::find_if(list.begin(), list.end(), [&sessionId](const kelo::UnreadSession &s) {
        return s.sessionId == sessionId;
    });
    // An open chat is raised first. Failing that, the opener gets the unread entry. With neither,
    // the entry stays in the list and the tray keeps blinking.
    if (auto *chat = qobject_cast<QWidget *>(sessions.chatWindow(sessionId))) {
        chat->show();
        chat->raise();
        chat->activateWindow();
    } else if (m_chatOpener && entry != list.end()) {
        m_chatOpener(*entry);
    } else {
        KLOG_INFO << "no chat window for session:[" << sessionId << "], the entry stays";
        return;
    }
    // The entry is removed only after a window has been shown for it.
    sessions.removeUnreadSession(sessionId);
    if (sessions.unreadSessions().empty() && m_tray)
        m_tray->setBlinking(false);
}

void CMainChatWin::ignoreAllUnread()
{
    CSessionManager &sessions = CSessionManager::instance();
    for (const kelo::UnreadSession &entry : sessions.unreadSessions()) {
        // Each entry is marked read at the IM library. A sessionType of 1 counts as a team, and
        // any other value as P2P.
        ImClient::instance().markSessionRead(entry.sessionId,
                                             entry.sessionType == 1 ? kelo::im::SessionType::Team
                                                                    : kelo::im::SessionType::P2P);
        sessions.removeUnreadSession(entry.sessionId);
    }
    if (m_tray)
        m_tray->setBlinking(false);
}

// ---- ending the process -------------------------------------------------------------------------------

void CMainChatWin::Quit()
{
    if (m_leaving)
        return;
    m_leaving = true;
    // The window hides and quitting is emitted before any sign-out call starts.
    hide();
    emit quitting();
    // Without auto sign-in, the ticket is also signed out at the sign-on service. With auto
    // sign-in, the ticket is left alone for the next start.
    if (!CUserManager::instance().user().autoLogin)
        signOnLogout();
    const QPointer<CMainChatWin> self(this);
    // Whichever comes first, the IM sign-out answer or the kImLogoutWaitMs timer, ends the
    // process. exitOnce makes sure this happens only once.
    ImClient::instance().logout([self](int) { onUiThread(self, [](CMainChatWin *w) { w->exitOnce(0); }); });
    // The timer uses the window as its context, so it does not fire after the window is destroyed.
    QTimer::singleShot(kImLogoutWaitMs, this, [this] {
        if (m_exited)
            return;
        KLOG_WARN << "IM sign-out did not complete in time";
        exitOnce(0);
    });
    if (m_tray)
        m_tray->remove();
    endPlayers();
}

// Signs the ticket out at the sign-on service and waits (bounded) until the reply or the failure is in.
void CMainChatWin::signOnLogout()
{
    const std::string params = "ticket=" + CUserManager::instance().user().ticket + "&source=pc";
    // The callback holds the promise through a shared_ptr, so an answer that arrives after the
    // wait has given up still finds a live promise.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    kelo::service::send(kelo::service::signOnCall(
        "pc/pc-lo", params, kLogoutTimeoutMs, [done](const kelo::http::HttpReply &) { done->set_value(); }));
    // The wait lasts one second longer than the request's own time-out, so the request's time-out
    // normally arrives first.
    if (finished.wait_for(std::chrono::milliseconds(kLogoutTimeoutMs + 1000)) != std::future_status::ready)
        KLOG_WARN << "pc/pc-lo did not complete in time";
}

void CMainChatWin::ExitNow()
{
    if (m_leaving)
        return;
    // Unlike Quit, this signs nothing out. The window hides, the tray goes, the players end and
    // the process exits at once.
    m_leaving = true;
    hide();
    if (m_tray)
        m_tray->remove();
    endPlayers();
    exitOnce(0);
}

void CMainChatWin::RestartForAnotherUser()
{
    if (m_leaving)
        return;
    m_leaving = true;
    // Only the relogin flag is written, so no secret store is passed. The flag is set before the
    // new instance starts, and taking it there suppresses one automatic sign-in.
    kelo::SavedAccounts(CSessionManager::instance().settingsFile(), nullptr).setRelogin();
    if (m_tray)
        m_tray->remove();
    exitOnce(0);
    // The new instance is started only after the exit hook has run.
    if (m_hooks.startNewInstance)
        m_hooks.startNewInstance();
}

void CMainChatWin::endPlayers()
{
    const kelo::DeploySettings settings = kelo::DeploySettings::current();
    // The started players are passed with the two player names from the deploy settings and the
    // grace period.
    kelo::endStartedPlayers(CSessionManager::instance().startedPlayers(),
                            {settings.grPlayer(), settings.ccrPlayer()}, kPlayerGrace);
}

void CMainChatWin::exitOnce(int code)
{
    // Both the IM answer and the timer of Quit lead here; only the first call reaches the exit
    // hook.
    if (m_exited)
        return;
    m_exited = true;
    KLOG_INFO << "process ends, code:[" << code << "]";
    if (m_hooks.exit)
        m_hooks.exit(code);
}
