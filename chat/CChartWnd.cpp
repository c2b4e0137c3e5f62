/*
 * Runs a chat window for one session, either a team or a person. The layout loader calls
 * createControl to make the notice and history lists before initWindow runs, and initWindow relies
 * on them. initWindow embeds the chat view, registers the window with the session manager and, for
 * a team, asks for team info, the first notice and the member list; for a person it asks for the
 * signature. IM hub events are filtered by session id and passed on to the chat view. Asynchronous
 * replies hold a QPointer to the window and hand their work to postTo with it. A side panel with
 * two tabs, notices (0) and chat history (1), widens the window while it is shown.
 */
#include "chat/CChartWnd.h"

#include "chat/CHistoryListUI.h"
#include "chat/CTeamNoticeListUI.h"
#include "chat/ChatWindows.h"
#include "chat/VChatUI.h"
#include "chat/composer/ChatComposer.h"
#include "chat/model/ChatText.h"

#include "platform/base/Log.h"
#include "platform/base/UiThread.h"
#include "platform/im/ImClient.h"
#include "platform/im/ImEventHub.h"
#include "platform/im/ImTools.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "service/Formats.h"
#include "service/ServiceRequest.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace kelo::chat {

namespace {

// Marked for translation under the class's context and translated with tr() where it is used. It
// is the header text at start and again whenever the team's intro is empty.
const char *kHeaderSlogan = QT_TRANSLATE_NOOP("kelo::chat::CChartWnd", "在青禾，重塑你的职业未来");

// The hub may be null; connectIm then connects nothing and the window gets no live IM updates.
im::ImEventHub *hub() { return ChatWindows::imEvents(); }

} // namespace

CChartWnd::CChartWnd(const QString &displayName, std::string sessionId, bool team, QWidget *owner)
    : SkinWindow(owner)
    , m_displayName(displayName)
    , m_sessionId(std::move(sessionId))
    , m_team(team)
{
    // Closing deletes the window, so the destructor's removal also runs after closeEvent has
    // already removed the session.
    setAttribute(Qt::WA_DeleteOnClose);
}

CChartWnd::~CChartWnd() { CSessionManager::instance().removeChatWindow(m_sessionId); }

// Called by the layout loader for custom tags; any other tag gets nullptr. Both lists get the
// session id, and initWindow connects to m_history, so the layout must contain a DuiHistoryList.
QWidget *CChartWnd::createControl(const QString &tag, QWidget *parent)
{
    if (tag == QLatin1String("TeamAnnList"))
        return m_anns = new CTeamNoticeListUI(m_sessionId, parent);
    if (tag == QLatin1String("DuiHistoryList")) {
        m_history = new CHistoryListUI(m_sessionId, m_team, parent);
        return m_history;
    }
    return nullptr;
}

// Centres the window on the screen, then offsets it 20 px on each axis for every open window. For
// a 1920×1080 screen at the origin, an 800×600 window and 2 open windows: the centre is (959,
// 539), minus (400, 300) gives (559, 239), plus (40, 40) gives (599, 279).
QPoint CChartWnd::placement(const QRect &screen, const QSize &size, int openWindows)
{
    const QPoint centred = screen.center() - QPoint(size.width() / 2, size.height() / 2);
    return centred + QPoint(20 * openWindows, 20 * openWindows);
}

void CChartWnd::initWindow()
{
    find<QLabel>(QStringLiteral("lab_caption"))->setText(m_displayName);
    find<QLabel>(QStringLiteral("lab_desc"))->setText(tr(kHeaderSlogan));
    m_tabs = find<QStackedWidget>(QStringLiteral("tab_history"));
    m_teamAnn = find<QTextBrowser>(QStringLiteral("team_ann"));
    m_teamAnn->setTabChangesFocus(true); // a text to read: Tab moves on (its link has the button below)
    m_link = find<QPushButton>(QStringLiteral("link_ctr"));
    m_link->setAccessibleName(tr("打开链接"));
    // The history panel starts hidden, and setPanelShown uses its visibility to decide whether the
    // width changes.
    find(QStringLiteral("ctr_history"))->hide();

    auto *holder = find(QStringLiteral("cta_vchart"));
    m_chat = new VChatUI(m_sessionId, m_team, CUserManager::instance().imAccount(), holder);
    // The holder must already have a layout from the skin, otherwise layout() is null here.
    holder->layout()->addWidget(m_chat);
    m_chat->input()->setFocus();
    CSessionManager::instance().setChatWindow(m_sessionId, this);

    if (m_team) {
        queryTeam();
        updateFirstNotice();
        checkMembers();
    } else {
        // A person's window hides the left line and the team controls; setPanelShown shows the
        // left line again only while the panel is open.
        find(QStringLiteral("left_line"))->hide();
        find(QStringLiteral("team_control"))->hide();
        fetchPeerSign();
    }
    connect(m_teamAnn, &QTextBrowser::anchorClicked, this,
            [](const QUrl &url) { CSessionManager::instance().SafeOpenUrl(url.toString(), true); });
    onClick(QStringLiteral("close_btn"), [this] { close(); });
    // The address is a property that queryTeam sets; while it is empty, a click does nothing.
    onClick(QStringLiteral("link_ctr"), [this] {
        const QString address = m_link->property("address").toString();
        if (!address.isEmpty())
            CSessionManager::instance().SafeOpenUrl(address, true);
    });
    onClick(QStringLiteral("btn_ann_history"), [this] { openTab(0); });
    onClick(QStringLiteral("btn_close_ann_history"), [this] { closeTab(0); });
    onClick(QStringLiteral("btn_close_chart_history"), [this] { m_chat->historyButton()->setChecked(false); });
    onClick(QStringLiteral("opt_ann_history"), [this] { m_tabs->setCurrentIndex(0); });
    onClick(QStringLiteral("opt_chart_history"), [this] { m_tabs->setCurrentIndex(1); });
    // Opening the history disables its button until m_history emits loaded, so the history cannot
    // be toggled again while it is still loading.
    connect(m_chat, &VChatUI::historyToggled, this, [this](bool open) {
        if (open) {
            m_chat->historyButton()->setEnabled(false);
            openTab(1);
        } else {
            closeTab(1);
        }
    });
    connect(m_history, &CHistoryListUI::loaded, this, [this] { m_chat->historyButton()->setEnabled(true); });
    // The hub's handlers call m_chat, so they are connected only after the chat view exists.
    connectIm();
    setWindowIcon(QIcon(QStringLiteral(":/skin/img/Tray_104.png")));
}

void CChartWnd::connectIm()
{
    im::ImEventHub *events = hub();
    if (!events)
        return;
    connect(events, &im::ImEventHub::messageReceived, this, &CChartWnd::onMessage);
    connect(events, &im::ImEventHub::acknowledged, this, [this](const im::SendAck &ack) {
        if (ack.sessionId == m_sessionId)
            m_chat->onAcknowledged(ack.clientMsgId, ack.code);
    });
    // Media results are not filtered by session; every successful download is passed to the chat
    // view with its id.
    connect(events, &im::ImEventHub::mediaReady, this, [this](int code, const std::string &id, const std::string &path) {
        if (code == im::kResSuccess)
            m_chat->onFileReady(id, path);
    });
    // A mute change or a member sync for this team runs the member check again, which updates the
    // mute state and the list of managers.
    connect(events, &im::ImEventHub::teamEvent, this, [this](const im::TeamEvent &event) {
        if (m_team && event.teamId == m_sessionId
            && (event.notificationId == im::kTeamMute || event.notificationId == im::kTeamSyncMembers))
            checkMembers();
    });
}

void CChartWnd::onMessage(const im::ImMessage &msg)
{
    // A message belongs here only when both its session type and its id match this window, so a
    // team and a person that share an id do not mix.
    const bool mine = msg.sessionType == (m_team ? im::SessionType::Team : im::SessionType::P2P)
        && msg.sessionId == m_sessionId;
    if (!mine)
        return;
    if (msg.type == im::kMsgNotification) {
        queryTeam();
        updateFirstNotice();
    }
    m_chat->addMessage(msg);
    // Seen here: read in the log too (once per burst), so that the next sign-in does not count it.
    if (!m_markReadQueued) {
        m_markReadQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_markReadQueued = false;
            im::ImClient::instance().markSessionRead(m_sessionId, m_team ? im::SessionType::Team : im::SessionType::P2P);
        });
    }
}

void CChartWnd::queryTeam()
{
    const QPointer<CChartWnd> self(this);
    im::ImClient::instance().queryTeamInfo(m_sessionId, [self](int code, const im::TeamInfo &info) {
        // On a failed query the header, caption, link and picture are left unchanged.
        if (code != im::kResSuccess)
            return;
        postTo(self, [self, info] {
            self->find<QLabel>(QStringLiteral("lab_desc"))
                ->setText(info.intro.empty() ? tr(kHeaderSlogan) : QString::fromStdString(info.intro));
            const TeamCustom custom = readTeamCustom(info.custom);
            // The caption is replaced only by a non-empty class name; otherwise the display name
            // passed to the constructor stays.
            if (!custom.className.isEmpty())
                self->find<QLabel>(QStringLiteral("lab_caption"))->setText(custom.className);
            // The address is set even when it is empty, which clears any earlier one; the click
            // handler then ignores the link.
            self->m_link->setProperty("address", QString::fromStdString(custom.linkAddress));
            self->showTeamPicture(custom.picUrl);
        });
    });
}

// The picture under the image domain, cached as "res/" + md5(address); a failed download leaves none.
void CChartWnd::showTeamPicture(const std::string &picUrl)
{
    const QString dir = CUserManager::instance().userDataDir();
    // Nothing happens without a picture address or a user data folder.
    if (picUrl.empty() || dir.isEmpty())
        return;
    const std::string url = CUserManager::instance().user().tupianDomainPath + picUrl;
    const QString path = dir + QStringLiteral("res/") + QString::fromStdString(im::tools::md5(url));
    auto apply = [this](const QString &file) {
        m_link->setStyleSheet(QStringLiteral("QPushButton { border: none; border-image: url(%1); }").arg(file));
    };
    // A cached file of non-zero size is used without downloading; a missing or empty file starts a
    // download to the same path.
    if (QFileInfo(path).size() > 0) {
        apply(path);
        return;
    }
    const QPointer<CChartWnd> self(this);
    im::ImClient::instance().download(url, path.toStdString(), [self, apply, path](int code, const std::string &) {
        postTo(self, [apply, path, code] {
            // Removing a failed or unreadable file makes the next call try the download again
            // instead of reusing it.
            if (code == im::kResSuccess && isPicture(path))
                apply(path);
            else
                QFile::remove(path); // a failed or unreadable picture leaves the link without one
        });
    });
}

void CChartWnd::updateFirstNotice()
{
    const std::string path = announcePath(CUserManager::instance().user().userId, m_sessionId, 0, 1);
    const QPointer<CChartWnd> self(this);
    service::send(service::clientApiCall(path, [self](const http::HttpReply &reply) {
        // A failed reply passes an empty body to readAnnouncements rather than the body of the
        // error.
        const std::vector<Announcement> page = readAnnouncements(reply.ret ? reply.body : std::string());
        postTo(self, [self, page] { self->showFirstAnnouncement(page); });
    }));
}

void CChartWnd::showFirstAnnouncement(const std::vector<Announcement> &page)
{
    // An empty page, or a first notice without text, leaves the previous notice and its property
    // as they were.
    if (page.empty() || page.front().text.isEmpty())
        return;
    m_teamAnn->setHtml(richTextOf(page.front().text));
    m_teamAnn->setProperty("hasAnnouncement", true);
}

void CChartWnd::checkMembers()
{
    const QPointer<CChartWnd> self(this);
    const std::string me = CUserManager::instance().imAccount();
    im::ImClient::instance().queryTeamMembers(
        m_sessionId, [self, me](int code, const std::string &, const std::vector<im::TeamMemberInfo> &members) {
            if (code != im::kResSuccess)
                return;
            // muted becomes true only from this user's own entry. The managers list holds every
            // manager except this user. A failed query leaves the earlier mute state and managers
            // in place.
            bool muted = false;
            std::vector<std::string> managers;
            for (const im::TeamMemberInfo &m : members) {
                muted = muted || (m.account == me && m.muted);
                if (m.type == im::kTeamMemberManager && m.account != me)
                    managers.push_back(m.account);
            }
            postTo(self, [self, muted, managers] {
                self->m_chat->setMuted(muted);
                self->m_chat->composer()->setManagers(managers);
            });
        });
}

void CChartWnd::fetchPeerSign()
{
    const QPointer<CChartWnd> self(this);
    im::ImClient::instance().getNameCardsOnline({m_sessionId}, [self](const std::vector<im::NameCard> &cards) {
        // One id is requested, but each card with a non-empty signature posts an update, so if
        // several arrive the last one posted stays.
        for (const im::NameCard &card : cards) {
            if (!card.sign.empty())
                postTo(self, [self, sign = card.sign] {
                    self->find<QLabel>(QStringLiteral("lab_desc"))->setText(QString::fromStdString(sign));
                });
        }
    });
}

// Out-of-range tabs count as closed, so closeTab ignores them.
bool CChartWnd::tabOpen(int tab) const { return tab >= 0 && tab < 2 && m_tabOpen[tab]; }

void CChartWnd::setPanelShown(bool shown)
{
    QWidget *panel = find(QStringLiteral("ctr_history"));
    // Returns when the panel is already in the requested state, so the widening is never added or
    // removed twice.
    if (panel->isVisible() == shown)
        return;
    const int widen = m_team ? kTeamWiden : kPersonWiden;
    // A team hides its controls while the panel is open; a person shows the left line only with
    // the panel.
    if (m_team)
        find(QStringLiteral("team_control"))->setVisible(!shown);
    else
        find(QStringLiteral("left_line"))->setVisible(shown);
    panel->setVisible(shown);
    // When the window is maximized, neither the width nor the minimum width changes.
    if (!isMaximized()) {
        // The target first: a larger minimum already grows the window.
        const int delta = shown ? widen : -widen;
        // For example, with a width and minimum of 700 and a delta of 300, the target is 1000. If
        // it were read after setMinimumWidth(1000), width() would already be 1000 and the target
        // would become 1300.
        const int target = width() + delta;
        setMinimumWidth(minimumWidth() + delta);
        resize(target, height());
    }
}

void CChartWnd::openTab(int tab)
{
    // Only tab 0 (notices) and tab 1 (chat history) exist; any other index is ignored.
    if (tab < 0 || tab > 1)
        return;
    m_tabs->setCurrentIndex(tab);
    setPanelShown(true);
    find(tab == 0 ? QStringLiteral("hro_ann_") : QStringLiteral("hro_chart_"))->show();
    // The two option buttons are made exclusive here by hand: the chosen one is checked and the
    // other unchecked.
    find<QPushButton>(tab == 0 ? QStringLiteral("opt_ann_history") : QStringLiteral("opt_chart_history"))->setChecked(true);
    find<QPushButton>(tab == 0 ? QStringLiteral("opt_chart_history") : QStringLiteral("opt_ann_history"))->setChecked(false);
    // Content loads only on the first open; opening a tab that is already open just switches the
    // page.
    if (!m_tabOpen[tab]) {
        m_tabOpen[tab] = true;
        if (tab == 0)
            m_anns->load();
        else
            m_history->load();
    }
}

void CChartWnd::closeTab(int tab)
{
    if (!tabOpen(tab))
        return;
    // The tab is marked closed and its content cleared, so the next open loads it again.
    m_tabOpen[tab] = false;
    find(tab == 0 ? QStringLiteral("hro_ann_") : QStringLiteral("hro_chart_"))->hide();
    if (tab == 0)
        m_anns->reset();
    else
        m_history->clear();
    // If the other tab is still open, it becomes the current page; openTab does not reload it
    // because it is still marked open. Otherwise the panel hides and the window narrows back.
    if (m_tabOpen[1 - tab])
        openTab(1 - tab);
    else
        setPanelShown(false);
}

void CChartWnd::closeEvent(QCloseEvent *event)
{
    // The window is removed from the session manager before the base class handles the close; with
    // WA_DeleteOnClose set, the window is then deleted.
    CSessionManager::instance().removeChatWindow(m_sessionId);
    SkinWindow::closeEvent(event);
}

} // namespace kelo::chat
