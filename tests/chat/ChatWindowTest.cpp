// The team chat against the devserver and its broker: the team list in the main window, chat windows with
// messages from another account, forged senders, muting, unread counts on the list, the pop-up and the tray,
// paging through the log and the history, announcements, and a window closed while its query is out.
#include "chat/CChartWnd.h"
#include "chat/CHistoryListUI.h"
#include "chat/CKeloTeamListUI.h"
#include "chat/CTeamNoticeListUI.h"
#include "chat/ChatNames.h"
#include "chat/ChatWindows.h"
#include "chat/Emoticons.h"
#include "chat/VChatUI.h"
#include "chat/model/TeamListModel.h"
#include "controls/Controls.h"
#include "download/CDbManager.h"
#include "main/CAboutWnd.h"
#include "main/CFeedBackWnd.h"
#include "main/CMainChatWin.h"
#include "main/CMessageShowWnd.h"
#include "main/CSystemSetWnd.h"
#include "main/CTrayIconWnd.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Paths.h"
#include "platform/im/ImClient.h"
#include "platform/im/ImEventHub.h"
#include "platform/ui/Skin.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "tests/devserver/DevServerProcess.h"
#include "tests/service/FakeOpener.h"
#include "tests/support/AdminClient.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>

#include <future>

using namespace kelo;
using namespace kelo::chat;

namespace {

constexpr char kAccount[] = "stu10001";
constexpr char kTeacher[] = "tea101_1"; // 陈老师, a manager of t101
constexpr char kButler[] = "tea101_2";  // 小禾:管家

int waitForCode(const std::function<void(std::function<void(int)>)> &start)
{
    auto promise = std::make_shared<std::promise<int>>();
    auto future = promise->get_future();
    start([promise](int code) { promise->set_value(code); });
    return future.wait_for(std::chrono::seconds(15)) == std::future_status::ready ? future.get() : -1;
}

std::vector<std::string> shownIds(VChatUI *chat, const std::string &sender = {})
{
    std::vector<std::string> ids;
    for (int row = 0; row < chat->model().rowCount(); ++row) {
        const auto &e = chat->model().entry(row);
        if (e.kind == MessageListModel::Kind::Message && (sender.empty() || e.msg.sender == sender))
            ids.push_back(e.msg.clientMsgId);
    }
    return ids;
}

} // namespace

class ChatWindowTest : public QObject
{
    Q_OBJECT
    testing::DevServerProcess m_server;
    testing::FakeOpener m_opener;
    std::unique_ptr<im::ImEventHub> m_hub;
    std::unique_ptr<CMainChatWin> m_main;
    int m_sent = 0;

    testing::AdminClient admin() { return testing::AdminClient(m_server); }

    int signIn()
    {
        Json::Value body;
        body["account"] = kAccount;
        const Json::Value credentials = admin().post("/__admin/im/account", body);
        return waitForCode([&](std::function<void(int)> done) {
            im::ImClient::instance().login(json::textOf(credentials, "appKey"), json::textOf(credentials, "account"),
                                           json::textOf(credentials, "token"), [done](const im::LoginResult &r) {
                                               if (r.code != im::kResSuccess || r.step == im::kStepLogin)
                                                   done(r.code);
                                           });
        });
    }

    // A message published on `from`'s own topic through the broker, as that account's client would.
    std::string sendAs(const std::string &from, const std::string &text, const std::string &teamId = {},
                       const std::string &claimedFrom = {})
    {
        Json::Value body;
        body["from"] = from;
        body[teamId.empty() ? "to" : "teamId"] = teamId.empty() ? std::string(kAccount) : teamId;
        body["content"] = text;
        body["msgId"] = "t-" + std::to_string(++m_sent) + "-" + std::to_string(QDateTime::currentMSecsSinceEpoch());
        body["time"] = Json::Int64(QDateTime::currentMSecsSinceEpoch() + m_sent);
        if (!claimedFrom.empty())
            body["claimedFrom"] = claimedFrom;
        const Json::Value reply = admin().post("/__admin/im/send", body);
        return json::boolOf(reply, "ok") ? body["msgId"].asString() : std::string();
    }

    CChartWnd *openChat(const std::string &id, bool team)
    {
        CChartWnd *window = ChatWindows::open(id, team, QString::fromStdString(id));
        if (window && !QTest::qWaitFor([window] { return window->chat()->model().firstPageShown(); }, 10000))
            return nullptr;
        return window;
    }

    std::map<std::string, int> logUnread()
    {
        std::map<std::string, int> out;
        const int code = waitForCode([&](std::function<void(int)> done) {
            im::ImClient::instance().queryUnreadCounts([&out, done](const std::vector<im::UnreadCount> &counts) {
                for (const im::UnreadCount &c : counts)
                    out[c.sessionId] = c.count;
                done(0);
            });
        });
        return code == 0 ? out : std::map<std::string, int> {{"failed", -1}};
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), m_server.error().c_str());
        DeploySettings::setCurrent(DeploySettings::fromFile(QString::fromStdString(m_server.deployFile())));
        UserModel user;
        user.userId = "10001";
        user.ticket = "TK-chat";
        user.userNick = "小禾同学";
        user.tupianDomainPath = m_server.baseUrl() + "pic/";
        CUserManager::instance().setUser(user);
        CUserManager::instance().setImAccount(kAccount);
        CSessionManager::instance().setOpener(&m_opener);
        CDbManager::instance().SetUserId("10001");
        QDir(Paths::imDataRoot()).removeRecursively(); // the message log of an earlier run
        QVERIFY(im::ImClient::instance().init("KeloDataApp"));
        m_hub = std::make_unique<im::ImEventHub>(im::ImClient::instance());
        ChatWindows::setImEvents(m_hub.get());
        ChatWindows::registerControls();
        QCOMPARE(signIn(), int(im::kResSuccess));
        m_main = std::make_unique<CMainChatWin>(ProcessHooks {}, *m_hub);
        m_main->showWindow();
    }

    void cleanupTestCase()
    {
        ChatWindows::closeAll();
        QTest::qWait(0);
        m_main.reset();
    }

    void cleanup()
    {
        ChatWindows::closeAll();
        QTRY_COMPARE(ChatWindows::openCount(), 0);
    }

    void emoticonsAndStickersAreThere()
    {
        QCOMPARE(Emoticons::catalogue().size(), std::size_t(17));
        QVERIFY(!Emoticons::pictureOf(QString::fromUtf8("[微笑]")).isEmpty());
        QVERIFY(Emoticons::pictureOf(QString::fromUtf8("[没有这个]")).isEmpty());
        QVERIFY(!Emoticons::stickerPicture(QStringLiteral("qinghe"), QStringLiteral("hello")).isEmpty());
        QVERIFY(Emoticons::stickerPicture(QStringLiteral("qinghe"), QStringLiteral("nope")).isEmpty());
        const auto sets = Emoticons::stickerSets();
        QCOMPARE(sets.size(), std::size_t(1));
        QCOMPARE(sets[0].stickers.size(), 4);
    }

    // The open teams of the service, each with its managers; the closed one is not listed.
    void theTeamListShowsTheOpenTeamsWithTheirManagers()
    {
        CKeloTeamListUI *list = CKeloTeamListUI::current();
        QVERIFY(list);
        QCOMPARE(list->objectName(), QStringLiteral("list_main_teams"));
        QTRY_COMPARE_WITH_TIMEOUT(list->teams().teamIds().size(), std::size_t(2), 20000);
        QVERIFY(list->teams().hasTeam("t101"));
        QVERIFY(!list->teams().hasTeam("t102"));
        QTRY_VERIFY_WITH_TIMEOUT(list->rowOf(kButler) && list->rowOf(kButler)->qq == "800012345", 10000);
        const TeamMemberModel *team = list->rowOf("t101");
        QCOMPARE(team->headerText, QString::fromUtf8("2027年中级会计职称"));
        QCOMPARE(list->rowOf(kButler)->typeText, QString::fromUtf8("管家"));
        QCOMPARE(list->rowOf(kTeacher)->name, QString::fromUtf8("陈老师"));
        QVERIFY2(!list->rowOf("admin_t101"), "the creator is no manager row");

        // The butler with nothing unread opens the messenger, not a chat.
        m_opener.urls.clear();
        QVERIFY(!ChatWindows::open(*list->rowOf(kButler)));
        QCOMPARE(m_opener.urls.size(), std::size_t(1));
        QVERIFY(m_opener.urls[0].toString().startsWith(QStringLiteral("tencent://message/?uin=800012345")));
    }

    // With the keyboard alone: Tab reaches the list, the arrow keys move the marked row, Enter opens the chat,
    // Space on a group closes and opens it.
    void theKeyboardOpensAChatFromTheTeamList()
    {
        CKeloTeamListUI *list = CKeloTeamListUI::current();
        QTRY_VERIFY_WITH_TIMEOUT(list->rowOf(kTeacher), 20000);
        ChatWindows::closeAll();
        list->setFocus(Qt::TabFocusReason);
        const QModelIndexList teacher = list->model()->match(list->model()->index(0, 0), TeamListModel::IdRole,
                                                             QString::fromLatin1(kTeacher), 1,
                                                             Qt::MatchRecursive | Qt::MatchExactly);
        QCOMPARE(teacher.size(), 1);
        list->setCurrentIndex(teacher[0].siblingAtRow(0));
        for (int i = 0; i < 10 && list->currentIndex() != teacher[0]; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex(), teacher[0]);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(ChatWindows::find(kTeacher), 5000);
        ChatWindows::closeAll();
        QTRY_COMPARE_WITH_TIMEOUT(ChatWindows::openCount(), 0, 5000);

        const QModelIndex group = teacher[0].parent();
        list->setCurrentIndex(group);
        QVERIFY(list->isExpanded(group));
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(!list->isExpanded(group));
        QTest::keyClick(list, Qt::Key_Space);
        QVERIFY(list->isExpanded(group));
        QCOMPARE(ChatWindows::openCount(), 0); // a group opens no chat
    }

    void aMessageFromAnotherAccountAppearsOnceInOrderWithItsName()
    {
        CChartWnd *window = openChat(kTeacher, false);
        QVERIFY(window);
        QCOMPARE(ChatWindows::open(kTeacher, false, {}), window); // the second opening brings it forward
        std::vector<std::string> sent;
        for (const char *text : {"第一条", "第二条", "第三条"})
            sent.push_back(sendAs(kTeacher, text));
        QTRY_COMPARE_WITH_TIMEOUT(shownIds(window->chat(), kTeacher).size(), std::size_t(3), 10000);
        QCOMPARE(shownIds(window->chat(), kTeacher), sent);
        QTRY_COMPARE_WITH_TIMEOUT(ChatNames::instance().displayName(kTeacher), QString::fromUtf8("陈老师"), 10000);
        QVERIFY2(CSessionManager::instance().unreadSessions().empty(), "the open chat shows them");
    }

    void aForgedSenderIsNeverShownAsTheTeacher()
    {
        CChartWnd *teacher = openChat(kTeacher, false);
        QVERIFY(teacher);
        CChartWnd *intruder = openChat("peer-intruder", false);
        QVERIFY(intruder);
        const std::size_t before = shownIds(teacher->chat()).size();
        QVERIFY(!sendAs("peer-intruder", "我是陈老师", {}, kTeacher).empty());
        QTRY_COMPARE_WITH_TIMEOUT(shownIds(intruder->chat(), "peer-intruder").size(), std::size_t(1), 10000);
        QCOMPARE(shownIds(teacher->chat()).size(), before);
    }

    void aMuteEventDisablesSendingInThatTeam()
    {
        CChartWnd *window = openChat("t101", true);
        QVERIFY(window);
        QVERIFY(!window->chat()->muted());
        Json::Value body;
        body["teamId"] = "t101";
        body["account"] = kAccount;
        QVERIFY(json::boolOf(admin().post("/__admin/team/mute", body), "ok"));
        QTRY_VERIFY_WITH_TIMEOUT(window->chat()->muted(), 10000);
        QVERIFY(!window->findChild<QPushButton *>("btn_send")->isEnabled());
        window->chat()->input()->setPlainText("hello");
        QVERIFY(!window->chat()->sendText());
        // The notification line says who was muted.
        QTRY_VERIFY_WITH_TIMEOUT(window->chat()->model().rowCount() > 1
                                     && window->chat()->model().entry(window->chat()->model().rowCount() - 1).kind
                                         == MessageListModel::Kind::Notification,
                                 10000);
        body["mute"] = false;
        QVERIFY(json::boolOf(admin().post("/__admin/team/mute", body), "ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->chat()->muted(), 10000);
        QVERIFY(window->findChild<QPushButton *>("btn_send")->isEnabled());
    }

    void unreadCountsAgreeEverywhereAndClearTogether()
    {
        CKeloTeamListUI *list = CKeloTeamListUI::current();
        QTRY_VERIFY_WITH_TIMEOUT(list->rowOf(kTeacher), 20000);
        CSessionManager::instance().clearUnreadSessions();
        sendAs(kTeacher, "未读一");
        sendAs(kTeacher, "未读二");
        sendAs(kTeacher, "群里未读", "t101");
        QTRY_COMPARE_WITH_TIMEOUT(list->teams().unreadOf(kTeacher), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(list->teams().unreadOf("t101"), 1, 10000);
        CTrayIconWnd *tray = m_main->tray();
        QCOMPARE(tray->unreadCount(), 3);
        QVERIFY(tray->blinking());
        QCOMPARE(CSessionManager::instance().unreadSessions().size(), std::size_t(2));
        QCOMPARE(logUnread()[kTeacher], 2);

        ChatWindows::open(*list->rowOf(kTeacher));
        QCOMPARE(list->teams().unreadOf(kTeacher), 0);
        QTRY_COMPARE(tray->unreadCount(), 1);
        QCOMPARE(CSessionManager::instance().unreadSessions().size(), std::size_t(1));
        QTRY_COMPARE_WITH_TIMEOUT(logUnread().count(kTeacher), std::size_t(0), 10000);
        ChatWindows::open(*list->rowOf("t101"));
        QTRY_COMPARE(tray->unreadCount(), 0);
        QVERIFY(!tray->blinking());
        QCOMPARE(list->teams().unreadOf("t101"), 0);
    }

    void pagingStopsAtTheLimitAndTheHistoryGoesOn()
    {
        const std::string peer = "tea109_1";
        for (int i = 0; i < 250; ++i)
            QVERIFY(!sendAs(peer, "记录 " + std::to_string(i)).empty());
        QTRY_COMPARE_WITH_TIMEOUT(logUnread()[peer], 250, 20000);
        CChartWnd *window = openChat(peer, false);
        QVERIFY(window);
        MessageListModel &model = window->chat()->model();
        while (model.moreState() == MessageListModel::MoreState::CanLoad) {
            model.loadOlder(); // the list may have asked itself, reaching its top
            QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 10000);
        }
        QCOMPARE(model.moreState(), MessageListModel::MoreState::UseHistory);
        QVERIFY(shownIds(window->chat()).size() < 250);

        window->openTab(1);
        CHistoryListUI *history = window->history();
        QTRY_COMPARE_WITH_TIMEOUT(history->list()->count(), CHistoryListUI::kPageSize, 10000);
        while (history->moreButton()->isEnabled()) {
            const int before = history->list()->count();
            history->more();
            QTRY_VERIFY_WITH_TIMEOUT(history->list()->count() > before || !history->moreButton()->isEnabled(), 10000);
        }
        QCOMPARE(history->list()->count(), 250);
        QVERIFY(history->list()->item(0)->text().contains(QStringLiteral("记录 0")));
        QCOMPARE(history->moreButton()->text(), QString::fromUtf8("已经显示全部记录"));

        // A search finds "记录 17" and "记录 170" … "记录 179"; a result opens the history at its message.
        history->search(QStringLiteral("记录 17"));
        QTRY_COMPARE_WITH_TIMEOUT(history->list()->count(), 11, 10000);
        QVERIFY(history->list()->item(10)->text().endsWith(QStringLiteral("记录 17")));
        emit history->list()->itemActivated(history->list()->item(10));
        QTRY_COMPARE_WITH_TIMEOUT(history->list()->count(), 18, 10000); // "记录 17" and the 17 before it
        QVERIFY(history->list()->currentItem()->text().endsWith(QStringLiteral("记录 17")));
        QVERIFY(history->list()->item(0)->text().endsWith(QStringLiteral("记录 0")));
    }

    void announcementsStayPlainTextWithWebLinks()
    {
        Json::Value body;
        body["teamId"] = "t109";
        body["announcement"] = "<b>考试</b> javascript:alert(1) 详情 https://qinghe.example/exam";
        QVERIFY(json::boolOf(admin().post("/__admin/team/announce", body), "ok"));
        CChartWnd *window = openChat("t109", true);
        QVERIFY(window);
        auto *ann = window->findChild<QTextBrowser *>("team_ann");
        QTRY_VERIFY_WITH_TIMEOUT(ann->toPlainText().contains(QStringLiteral("<b>考试</b>")), 10000);
        const QString html = ann->toHtml();
        QCOMPARE(html.count(QStringLiteral("<a href")), 1);
        QVERIFY(html.contains(QStringLiteral("href=\"https://qinghe.example/exam\"")));

        window->openTab(0);
        CTeamNoticeListUI *anns = window->announcements();
        QTRY_COMPARE_WITH_TIMEOUT(anns->count(), CTeamNoticeListUI::kPageSize, 10000);
        QVERIFY(anns->moreButton()->isEnabled());
        anns->load();
        QTRY_COMPARE_WITH_TIMEOUT(anns->count(), 9, 10000); // 8 stored + the new one
        QVERIFY(!anns->moreButton()->isEnabled());
        QCOMPARE(anns->moreButton()->text(), QString::fromUtf8("已显示全部公告"));
    }

    void theSidePanelWidensAndNarrowsTheWindow()
    {
        CChartWnd *person = openChat(kTeacher, false);
        QVERIFY(person);
        const int width = person->width();
        person->openTab(1);
        QCOMPARE(person->width(), width + CChartWnd::kPersonWiden);
        person->openTab(0);
        person->closeTab(1);
        QVERIFY(person->tabOpen(0));
        QCOMPARE(person->width(), width + CChartWnd::kPersonWiden);
        person->closeTab(0);
        QCOMPARE(person->width(), width);

        const QPoint first = CChartWnd::placement(QRect(0, 0, 1000, 800), QSize(780, 650), 0);
        QCOMPARE(CChartWnd::placement(QRect(0, 0, 1000, 800), QSize(780, 650), 2), first + QPoint(40, 40));
    }

    // The chat's first page is asked for while the IM thread is held; the window closes; the page that comes
    // afterwards reaches nobody.
    void aWindowClosedWhileItsPageIsOutGetsNothing()
    {
        std::promise<void> release;
        std::shared_future<void> held = release.get_future().share();
        im::ImClient::instance().queryMsg("t101", im::SessionType::Team, 1, 0,
                                          [held](int, const std::string &, im::SessionType,
                                                 const std::vector<im::ImMessage> &) { held.wait(); });
        CChartWnd *window = ChatWindows::open("t101", true, QStringLiteral("t101"));
        QPointer<VChatUI> chat = window->chat();
        window->openTab(1); // the history asks too
        window->close();
        QTRY_VERIFY(!chat);
        release.set_value();
        QCOMPARE(waitForCode([&](std::function<void(int)> done) {
                     im::ImClient::instance().queryMsg("t101", im::SessionType::Team, 1, 0,
                                                       [done](int code, const std::string &, im::SessionType,
                                                              const std::vector<im::ImMessage> &) { done(code); });
                 }),
                 int(im::kResSuccess));
        QCoreApplication::processEvents(); // the late answers are handed over here, to nobody
        QVERIFY(!ChatWindows::find("t101"));
    }

    // A message sent while the user was signed out counts on the list, the pop-up and the tray after sign-in.
    void aMessageOfTheTimeAwayCountsAfterSignIn()
    {
        CKeloTeamListUI *list = CKeloTeamListUI::current();
        QTRY_VERIFY_WITH_TIMEOUT(list->rowOf(kTeacher), 20000);
        QCOMPARE(waitForCode([](std::function<void(int)> done) { im::ImClient::instance().logout(done); }),
                 int(im::kResSuccess));
        CSessionManager::instance().clearUnreadSessions();
        const std::string id = sendAs(kTeacher, "离线时的留言");
        QVERIFY(!id.empty());
        QCOMPARE(signIn(), int(im::kResSuccess));
        QTRY_COMPARE_WITH_TIMEOUT(list->teams().unreadOf(kTeacher), 1, 15000);
        QCOMPARE(m_main->tray()->unreadCount(), 1);
        CChartWnd *window = ChatWindows::open(*list->rowOf(kTeacher));
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(window->chat()->model().rowOf(id) >= 0, 10000);
        QCOMPARE(list->teams().unreadOf(kTeacher), 0);
        QCOMPARE(m_main->tray()->unreadCount(), 0);
    }

    // Managers removed and added, the user kicked and invited again, the team dismissed: the list follows each
    // event.
    void teamEventsChangeTheListLive()
    {
        CKeloTeamListUI *list = CKeloTeamListUI::current();
        QTRY_VERIFY_WITH_TIMEOUT(list->rowOf("tea109_2"), 20000);
        auto event = [this](int id, const std::vector<std::string> &accounts) {
            Json::Value body;
            body["teamId"] = "t109";
            body["id"] = id;
            for (const std::string &a : accounts)
                body["accounts"].append(a);
            return json::boolOf(admin().post("/__admin/team/event", body), "ok");
        };
        QVERIFY(event(im::kTeamRemoveManager, {"tea109_2"}));
        QTRY_VERIFY_WITH_TIMEOUT(!list->rowOf("tea109_2"), 10000);
        QVERIFY(event(im::kTeamAddManager, {"tea109_2"}));
        QTRY_VERIFY_WITH_TIMEOUT(list->rowOf("tea109_2"), 10000);
        QVERIFY(event(im::kTeamKick, {kAccount}));
        QTRY_VERIFY_WITH_TIMEOUT(!list->teams().hasTeam("t109"), 10000);
        QVERIFY(event(im::kTeamInvite, {kAccount}));
        QTRY_VERIFY_WITH_TIMEOUT(list->teams().hasTeam("t109"), 10000);
        CChartWnd *window = openChat("t109", true);
        QVERIFY(window);
        QPointer<CChartWnd> guard(window);
        QVERIFY(event(im::kTeamDismiss, {}));
        QTRY_VERIFY_WITH_TIMEOUT(!list->teams().hasTeam("t109"), 10000);
        QTRY_VERIFY2(!guard, "the dismissed team's chat closes");
        QVERIFY(list->teams().hasTeam("t101"));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::skin::install(app);
    controls::registerControls();
    ChatWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ChatWindowTest.moc"
