#include "chat/CKeloTeamListUI.h"

#include "chat/CChartWnd.h"
#include "chat/ChatNames.h"
#include "chat/ChatWindows.h"
#include "chat/model/ChatText.h"

#include "platform/base/Log.h"
#include "platform/base/UiThread.h"
#include "platform/im/ImClient.h"
#include "platform/im/ImEventHub.h"
#include "platform/ui/KeyboardReach.h"
#include "platform/ui/Skin.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "service/ServiceRequest.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kelo::chat {

namespace {

using Map = CUserManager::NameMap;

QPointer<CKeloTeamListUI> s_current;

const char *kRowSlogan = QT_TRANSLATE_NOOP("kelo::chat::CKeloTeamListUI", "在青禾,重塑你的职业未来");

// Header lines of 28 pixels, rows of 56 with a round 41-pixel avatar, name, type and the unread badge.
class TeamRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {option.rect.width(), index.data(TeamListModel::IsHeaderRole).toBool() ? 28 : 56};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        const qreal dpr = p->device()->devicePixelRatioF();
        if (index.data(TeamListModel::IsHeaderRole).toBool()) {
            p->fillRect(r, ui::skin::role(u"surface"));
            const bool open = option.state & QStyle::State_Open;
            p->setPen(ui::skin::role(u"textHint"));
            p->setFont(ui::skin::font(1));
            p->drawText(r.adjusted(10, 0, 0, 0), Qt::AlignVCenter, open ? QStringLiteral("▾") : QStringLiteral("▸"));
            p->setPen(ui::skin::role(u"textMuted"));
            p->drawText(r.adjusted(26, 0, -8, 0), Qt::AlignVCenter,
                        option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, r.width() - 34));
            if (option.state & QStyle::State_HasFocus)
                ui::drawFocusMark(*p, r);
            p->restore();
            return;
        }
        const bool focused = option.state & QStyle::State_HasFocus;
        if (focused || (option.state & QStyle::State_MouseOver))
            p->fillRect(r, ui::skin::role(u"accentFaint"));
        if (focused)
            ui::drawFocusMark(*p, r);
        const QRect avatar(r.left() + 14, r.top() + 7, 41, 41);
        QString file = index.data(TeamListModel::AvatarRole).toString();
        const bool teamRow = index.data(TeamListModel::IsTeamRowRole).toBool();
        QPixmap picture(file);
        if (picture.isNull())
            picture = ui::skin::pixmap(teamRow ? QStringLiteral("Default_team_header.png") : QStringLiteral("Default_header.png"), dpr);
        QPainterPath circle;
        circle.addEllipse(avatar);
        p->setClipPath(circle);
        p->drawPixmap(avatar, picture);
        p->setClipping(false);
        const int unread = index.data(TeamListModel::UnreadRole).toInt();
        const int textLeft = avatar.right() + 10;
        const int badge = unread > 0 ? 28 : 0;
        p->setFont(ui::skin::font(2));
        p->setPen(ui::skin::role(u"text"));
        const QRect name(textLeft, r.top() + 9, r.right() - textLeft - badge - 8, 20);
        p->drawText(name, Qt::AlignVCenter, QFontMetrics(p->font()).elidedText(index.data().toString(), Qt::ElideRight, name.width()));
        p->setFont(ui::skin::font(1));
        p->setPen(ui::skin::role(u"textHint"));
        const QRect type(textLeft, r.top() + 30, name.width(), 18);
        p->drawText(type, Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(index.data(TeamListModel::TypeTextRole).toString(), Qt::ElideRight, type.width()));
        if (unread > 0) {
            const QString text = unread > 99 ? QStringLiteral("99+") : QString::number(unread);
            const QRect disc(r.right() - 34, r.center().y() - 9, qMax(18, QFontMetrics(p->font()).horizontalAdvance(text) + 8), 18);
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0xf0, 0x4d, 0x4d));
            p->drawRoundedRect(disc, 9, 9);
            p->setPen(Qt::white);
            p->drawText(disc, Qt::AlignCenter, text);
        }
        p->restore();
    }
};

} // namespace

CKeloTeamListUI::CKeloTeamListUI(QWidget *parent)
    : QTreeView(parent)
    , m_model(new TeamListModel(this))
{
    setObjectName(QStringLiteral("list_main_teams"));
    s_current = this;
    setModel(m_model);
    setItemDelegate(new TeamRowDelegate(this));
    header()->hide();
    setIndentation(0);
    setRootIsDecorated(false);
    setExpandsOnDoubleClick(false);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(NoSelection);
    ui::skin::setStyleSheet(this, QStringLiteral("QTreeView { background: @base; border: none; }"));
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first) {
        if (!parent.isValid())
            expand(m_model->index(first, 0));
    });
    const auto toggleGroup = [this](const QModelIndex &index) {
        if (index.data(TeamListModel::IsHeaderRole).toBool())
            setExpanded(index, !isExpanded(index));
    };
    const auto openRow = [this](const QModelIndex &index) {
        if (const TeamMemberModel *row = m_model->member(index))
            ChatWindows::open(*row);
    };
    connect(this, &QTreeView::clicked, this, toggleGroup);
    connect(this, &QTreeView::doubleClicked, this, openRow);
    // Enter or Space does on the current row what the mouse does: a group opens or closes, a row opens its chat.
    ui::activateOnKeys(this, [toggleGroup, openRow](const QModelIndex &index) {
        if (index.data(TeamListModel::IsHeaderRole).toBool())
            toggleGroup(index);
        else
            openRow(index);
    });
    connect(&CSessionManager::instance().unreadNotifier(), &UnreadNotifier::changed, this,
            &CKeloTeamListUI::followUnread);
    connect(&ChatNames::instance(), &ChatNames::changed, this, &CKeloTeamListUI::refreshAvatars);
    m_noTeam = new QLabel(tr("暂无班级群"), viewport());
    m_noTeam->setObjectName(QStringLiteral("lab_teams_none"));
    ui::skin::setStyleSheet(m_noTeam, QStringLiteral("color: @textHint; background: transparent;"));
    m_retry = new QPushButton(tr("班级群没有取到，点击重试"), viewport());
    m_retry->setObjectName(QStringLiteral("btn_teams_retry"));
    ui::skin::setStyleSheet(m_retry, QStringLiteral("QPushButton { border: none; color: @textMuted; }"));
    m_retry->setCursor(Qt::PointingHandCursor);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        showStatus(Status::Loading);
        loadTeams();
    });
    auto *status = new QVBoxLayout(viewport());
    status->addWidget(m_noTeam, 0, Qt::AlignCenter);
    status->addWidget(m_retry, 0, Qt::AlignCenter);
    showStatus(Status::Loading);
    connectIm();
    QTimer::singleShot(0, this, &CKeloTeamListUI::loadTeams);
}

CKeloTeamListUI::~CKeloTeamListUI() = default;

CKeloTeamListUI *CKeloTeamListUI::current() { return s_current.data(); }

void CKeloTeamListUI::showStatus(Status status)
{
    m_noTeam->setVisible(status == Status::NoTeam);
    m_retry->setVisible(status == Status::Failed);
}

const TeamMemberModel *CKeloTeamListUI::rowOf(const std::string &id) const
{
    const auto rows = m_model->indexesOf(id);
    return rows.empty() ? nullptr : m_model->member(rows.front());
}

void CKeloTeamListUI::connectIm()
{
    im::ImEventHub *hub = ChatWindows::imEvents();
    if (!hub)
        return;
    connect(hub, &im::ImEventHub::dataSynced, this, [this](int type, int) { onDataSync(type); });
    connect(hub, &im::ImEventHub::teamEvent, this, &CKeloTeamListUI::onTeamEvent);
    connect(hub, &im::ImEventHub::nameCardsChanged, this, &CKeloTeamListUI::applyCards);
}

// The list is built once every team's members are there (the first complete sync); the unread badges of the
// log's unread messages come back at the same time.
void CKeloTeamListUI::onDataSync(int syncType)
{
    const QPointer<CKeloTeamListUI> self(this);
    if (syncType == im::kSyncTeamInfo) {
        restoreUnread();
        im::ImClient::instance().queryAllMyTeams([self](int count, const std::vector<im::TeamInfo> &) {
            postTo(self, [self, count] {
                self->m_teamCount = count;
                if (count <= 0)
                    self->showStatus(Status::NoTeam);
            });
        });
    } else if (syncType == im::kSyncTeamUserList && ++m_memberSyncs == m_teamCount) {
        loadTeams();
    }
}

void CKeloTeamListUI::loadTeams()
{
    const QPointer<CKeloTeamListUI> self(this);
    im::ImClient::instance().queryAllMyTeams([self](int count, const std::vector<im::TeamInfo> &teams) {
        if (count <= 0) {
            // Before the first team sync the layer knows no team yet; the sync says how many there are.
            if (im::ImClient::instance().teamsSynced())
                postTo(self, [self] { self->showStatus(Status::NoTeam); });
            return;
        }
        std::vector<std::string> ids;
        for (const im::TeamInfo &t : teams)
            ids.push_back(t.id);
        const std::string path = teamInfoPath(CUserManager::instance().user().userId, ids);
        KLOG_DEBUG << "CKeloTeamListUI::QueryMyTeamTypeNames";
        service::send(service::clientApiCall(path, [self, teams](const http::HttpReply &reply) {
            postTo(self, [self, teams, body = reply.succeeded() ? reply.body : std::string()] {
                self->addOpenTeams(teams, body);
            });
        }));
    });
}

void CKeloTeamListUI::addOpenTeams(const std::vector<im::TeamInfo> &teams, const std::string &replyBody)
{
    const auto params = readTeamParams(replyBody);
    if (!params) {
        KLOG_WARN << "the service did not name the teams";
        if (m_model->rowCount() == 0) // teams already shown stay; an empty list must not read as no team
            showStatus(Status::Failed);
        return;
    }
    CUserManager &users = CUserManager::instance();
    std::map<std::string, int> open;
    for (const TeamParams &p : *params) {
        users.setName(Map::ClassTypeName, p.teamId, QString::fromStdString(p.classTypeName));
        users.setName(Map::DisplayName, p.teamId, QString::fromStdString(p.classNo));
        open[p.teamId] = p.classOpen;
    }
    for (const im::TeamInfo &team : teams) {
        if (open[team.id] != 1 || m_model->hasTeam(team.id))
            continue;
        TeamMemberModel row;
        row.id = row.itemKey = row.teamId = team.id;
        const QString classNo = users.name(Map::DisplayName, team.id);
        const QString typeName = users.name(Map::ClassTypeName, team.id);
        row.name = classNo.isEmpty() ? QString::fromStdString(team.name) : classNo;
        row.headerText = typeName.isEmpty() ? QString::fromStdString(team.name) : typeName;
        row.typeText = tr("[班级]");
        row.subText = tr(kRowSlogan);
        row.isTeamRow = true;
        m_model->addTeam(row);
        queryMembers(team.id);
    }
    followUnread();
    showStatus(m_model->rowCount() == 0 ? Status::NoTeam : Status::Shown);
    emit teamsShown(int(m_model->teamIds().size()));
}

void CKeloTeamListUI::queryMembers(const std::string &teamId)
{
    const QPointer<CKeloTeamListUI> self(this);
    im::ImClient::instance().queryTeamMembers(
        teamId, [self](int code, const std::string &id, const std::vector<im::TeamMemberInfo> &members) {
            if (code == im::kResSuccess && !members.empty())
                postTo(self, [self, id, members] { self->addManagers(id, members); });
        });
}

void CKeloTeamListUI::addManagers(const std::string &teamId, const std::vector<im::TeamMemberInfo> &members)
{
    std::vector<std::string> accounts;
    for (const im::TeamMemberInfo &m : members) {
        if (m.type != im::kTeamMemberManager)
            continue;
        addManager(m.account, teamId);
        accounts.push_back(m.account);
    }
    fetchCards(accounts);
    followUnread();
}

void CKeloTeamListUI::addManager(const std::string &account, const std::string &teamId)
{
    CUserManager &users = CUserManager::instance();
    TeamMemberModel row;
    row.id = account;
    row.teamId = teamId;
    row.itemKey = account + ";" + teamId;
    const QString name = users.name(Map::DisplayName, account);
    row.name = name.isEmpty() ? QString::fromStdString(account) : name;
    row.avatar = ChatNames::instance().avatarFile(account);
    const QString type = users.name(Map::TypeText, account);
    row.typeText = type.isEmpty() ? tr("老师") : type;
    row.headerText = users.name(Map::ClassTypeName, teamId);
    row.subText = tr(kRowSlogan);
    m_model->addManager(row);
}

void CKeloTeamListUI::fetchCards(const std::vector<std::string> &accounts)
{
    if (accounts.empty())
        return;
    const QPointer<CKeloTeamListUI> self(this);
    auto apply = [self](const std::vector<im::NameCard> &cards) {
        postTo(self, [self, cards] { self->applyCards(cards); });
    };
    im::ImClient::instance().getNameCards(accounts, apply);
    im::ImClient::instance().getNameCardsOnline(accounts, apply);
}

void CKeloTeamListUI::applyCards(const std::vector<im::NameCard> &cards)
{
    ChatNames::instance().takeCards(cards);
    for (const im::NameCard &card : cards) {
        const CardName name = splitCardName(card.name);
        const std::string qq = name.type == QStringLiteral("管家") ? qqOfExpand(card.expand) : std::string();
        m_model->setCard(card.account, name.display, name.type, qq);
    }
}

void CKeloTeamListUI::refreshAvatars()
{
    for (int g = 0; g < m_model->rowCount(); ++g) {
        const QModelIndex group = m_model->index(g, 0);
        for (int i = 1; i < m_model->rowCount(group); ++i) {
            const TeamMemberModel *row = m_model->member(m_model->index(i, 0, group));
            const QString file = ChatNames::instance().avatarFile(row->id);
            if (!file.isEmpty() && file != row->avatar)
                m_model->setAvatar(row->id, file);
        }
    }
}

void CKeloTeamListUI::removeTeam(const std::string &teamId)
{
    if (CChartWnd *chat = ChatWindows::find(teamId))
        chat->close();
    m_model->removeTeam(teamId);
    if (m_model->rowCount() == 0)
        showStatus(Status::NoTeam);
}

void CKeloTeamListUI::onTeamEvent(const im::TeamEvent &event)
{
    const std::string me = CUserManager::instance().imAccount();
    const bool aboutMe = std::find(event.ids.begin(), event.ids.end(), me) != event.ids.end();
    switch (event.notificationId) {
    case im::kTeamInvite:
        if (aboutMe)
            loadTeams();
        break;
    case im::kTeamKick:
        if (aboutMe)
            removeTeam(event.teamId);
        break;
    case im::kTeamDismiss:
        removeTeam(event.teamId);
        break;
    case im::kTeamAddManager:
        if (m_model->hasTeam(event.teamId)) {
            for (const std::string &account : event.ids)
                addManager(account, event.teamId);
            fetchCards(event.ids);
        }
        break;
    case im::kTeamRemoveManager:
        for (const std::string &account : event.ids)
            m_model->removeManager(account, event.teamId);
        break;
    case im::kTeamSyncMembers:
        if (m_model->hasTeam(event.teamId))
            queryMembers(event.teamId);
        break;
    default:
        break;
    }
}

// The badges show the session's unread list (the tray's pop-up shows the same).
void CKeloTeamListUI::followUnread()
{
    std::map<std::string, int> counts;
    for (const UnreadSession &s : CSessionManager::instance().unreadSessions())
        counts[s.sessionId] = s.unreadCount;
    m_model->setUnreadCounts(counts);
}

// Unread messages of earlier sessions, from the log. A count replaces the entry: messages that arrived
// meanwhile are in the log's count too.
void CKeloTeamListUI::restoreUnread()
{
    const QPointer<CKeloTeamListUI> self(this);
    im::ImClient::instance().queryUnreadCounts([self](const std::vector<im::UnreadCount> &counts) {
        postTo(self, [counts] {
            CUserManager &users = CUserManager::instance();
            for (const im::UnreadCount &c : counts) {
                if (ChatWindows::find(c.sessionId))
                    continue;
                UnreadSession entry;
                entry.sessionId = c.sessionId;
                entry.sessionType = c.sessionType == im::SessionType::Team ? 1 : 0;
                entry.name = users.name(Map::DisplayName, c.sessionId);
                entry.avatarFile = users.name(Map::AvatarFile, c.sessionId);
                entry.unreadCount = c.count;
                CSessionManager::instance().setUnreadSession(entry);
            }
        });
    });
}

} // namespace kelo::chat
