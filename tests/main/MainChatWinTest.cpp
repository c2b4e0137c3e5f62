// The main window, its tray and the settings window against the devserver and its IM broker: forced sign-out,
// kick-out, what arrived while signed out, quit, hiding, docking, the unread list and its pop-up, the settings
// store.
#include "controls/CHeaderIconUI.h"
#include "controls/Controls.h"
#include "download/CDbManager.h"
#include "download/CRegeditManager.h"
#include "download/InstallSettings.h"
#include "main/CMainChatWin.h"
#include "main/CMessageShowWnd.h"
#include "main/CSystemSetWnd.h"
#include "main/CTrayIconWnd.h"
#include "main/MainWindowData.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Paths.h"
#include "platform/im/ImClient.h"
#include "platform/im/ImEventHub.h"
#include "platform/im/ImTools.h"
#include "platform/ui/Skin.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "service/Encoding.h"
#include "tests/devserver/DevServerProcess.h"
#include "tests/service/FakeOpener.h"
#include "tests/support/AdminClient.h"
#include "tests/support/MessageBoxAnswer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <future>
#include <map>

using namespace kelo;

namespace {

// The ticket the user signed in with; a forced sign-out naming any other ticket must be ignored.
constexpr char kTicket[] = "TK-main-window-current";
// The user's IM account; the peer's messages are addressed to it.
constexpr char kAccount[] = "stu10001";

// Waits (bounded) for an IM callback that reports a code.
int waitForCode(const std::function<void(std::function<void(int)>)> &start)
{
    // The promise is shared with the callback, so a callback that arrives after the 15 s timeout
    // still finds it alive. On a timeout the result is -1.
    auto promise = std::make_shared<std::promise<int>>();
    auto future = promise->get_future();
    start([promise](int code) { promise->set_value(code); });
    return future.wait_for(std::chrono::seconds(15)) == std::future_status::ready ? future.get() : -1;
}

int signIn(im::ImClient &client, const Json::Value &credentials)
{
    return waitForCode([&](std::function<void(int)> done) {
        client.login(json::textOf(credentials, "appKey"), json::textOf(credentials, "account"),
                     json::textOf(credentials, "token"), [done](const im::LoginResult &r) {
                         // login reports progress in steps. Only a failure or the final kStepLogin
                         // success is passed on, so done fires once.
                         if (r.code != im::kResSuccess || r.step == im::kStepLogin)
                             done(r.code);
                     });
    });
}

} // namespace

class MainChatWinTest : public QObject
{
    Q_OBJECT
    testing::DevServerProcess m_server;
    testing::FakeOpener m_opener;
    std::unique_ptr<im::ImEventHub> m_hub; // made before the first sign-in, as the runtime does
    std::unique_ptr<CMainChatWin> m_window;
    std::unique_ptr<im::ImClient> m_peer;
    // Exit codes are recorded instead of ending the process, so tests can count exits within one
    // run.
    std::vector<int> m_exits;
    int m_restarts = 0;

    // Credentials are cached per account; the admin endpoint is asked again only when none are
    // cached or the broker refused them.
    std::map<std::string, Json::Value>
        m_credentials; // IM sign-ins by account, asked for once (and after a kick)

    testing::AdminClient admin() { return testing::AdminClient(m_server); }

    // Signs an IM client in, with new credentials when the old ones were refused; waits a little while the
    // service restarts its broker.
    int signInAs(im::ImClient &client, const std::string &account)
    {
        int code = -1;
        // Up to 20 attempts with 250 ms between them; the code of the last attempt is returned.
        for (int attempt = 0; attempt < 20 && code != im::kResSuccess; ++attempt) {
            if (!m_credentials.count(account) || code == im::kResRefused) {
                Json::Value body;
                body["account"] = account;
                m_credentials[account] = admin().post("/__admin/im/account", body);
            }
            if (attempt > 0)
                QTest::qWait(250);
            code = signIn(client, m_credentials[account]);
        }
        return code;
    }

    // These hooks stand in for ending the process and starting a new instance, so the window's
    // quit and restart paths can be observed here.
    ProcessHooks hooks()
    {
        ProcessHooks hooks;
        hooks.exit = [this](int code) {
            m_exits.push_back(code);
        };
        hooks.startNewInstance = [this] {
            ++m_restarts;
        };
        return hooks;
    }

    // Asks the devserver to push a forced sign-out for user 10001 with the given res, msg and
    // ticket; the reply carries "ok".
    Json::Value forcedSignOut(const std::string &res, const std::string &ticket, const std::string &msg)
    {
        Json::Value body;
        body["userId"] = "10001";
        body["res"] = res;
        body["msg"] = msg;
        body["ticket"] = ticket;
        return admin().post("/__admin/logout", body);
    }

    // The number of SSO logout requests the devserver has recorded so far.
    size_t logoutRequests() { return admin().requests("/sso/pc/pc-lo").size(); }

    std::unique_ptr<CMainChatWin> newWindow()
    {
        // Each window shares the one hub, so events the hub held are delivered when the window
        // connects.
        auto window = std::make_unique<CMainChatWin>(hooks(), *m_hub);
        window->showWindow();
        return window;
    }

    im::ImClient &peer()
    {
        if (!m_peer) {
            m_peer = std::make_unique<im::ImClient>();
            im::ImConfig config;
            config.dataRoot
                = (QDir::tempPath() + "/kelo-main-peer-" + QString::number(getpid()) + "/").toStdString();
            m_peer->init("KeloDataApp", config);
        }
        return *m_peer;
    }

    // A text message from the peer teacher to the user, sent and acknowledged by the broker.
    int sendFromPeer(const std::string &content)
    {
        if (signInAs(peer(), "peer-teacher") != im::kResSuccess)
            return -1;
        return waitForCode([&](std::function<void(int)> done) {
            im::ImMessage msg;
            msg.receiver = kAccount;
            msg.sessionType = im::SessionType::P2P;
            msg.type = im::kMsgText;
            msg.content = content;
            msg.clientMsgId = im::tools::uuid();
            // The ack callback filters on this message's clientMsgId, so an unrelated ack cannot
            // end the wait.
            peer().regAckCb([done, id = msg.clientMsgId](const im::SendAck &ack) {
                if (ack.clientMsgId == id)
                    done(ack.code);
            });
            peer().sendMsg(msg);
        });
    }

    // The user signs out, `whileAway` happens, the user signs in again with a hub nobody listens to yet: what
    // the sign-in brought waits in the hub until the main window connects.
    void signInAfter(const std::function<void()> &whileAway)
    {
        // The window goes first so nothing still refers to the old hub. The new hub is made before
        // signing in, so whatever the sign-in brings is held.
        m_window.reset();
        m_hub.reset(); // one hub per client at a time: a hub's end unregisters the callbacks
        m_hub = std::make_unique<im::ImEventHub>(im::ImClient::instance());
        im::ImClient &im = im::ImClient::instance();
        waitForCode([&im](std::function<void(int)> done) { im.logout(done); });
        whileAway();
        QCOMPARE(signInAs(im, kAccount), int(im::kResSuccess));
        // The window is made only once something is held, so the test checks delivery of held
        // events to a new listener.
        QTRY_VERIFY_WITH_TIMEOUT(m_hub->heldCount() > 0, 10000);
        m_window = newWindow();
    }

private slots:
    void initTestCase()
    {
        // Deploy settings come from the devserver's own file, and every domain of the user points
        // at the server, so all requests stay local.
        QVERIFY2(m_server.start(), m_server.error().c_str());
        DeploySettings::setCurrent(DeploySettings::fromFile(QString::fromStdString(m_server.deployFile())));
        UserModel user;
        user.userId = "10001";
        user.ticket = kTicket;
        user.userNick = "小禾同学";
        user.bangDomainPath = m_server.baseUrl() + "bang/";
        user.tkDomainPath = m_server.baseUrl() + "tk/";
        user.ssoDomain = m_server.baseUrl() + "sso/";
        user.picUrl = m_server.baseUrl() + "pic/avatar/1.png";
        CUserManager::instance().setUser(user);
        CUserManager::instance().setImAccount(kAccount);
        CUserManager::instance().setCurrentSubject(7);
        // The fake opener records URLs instead of opening them.
        CSessionManager::instance().setOpener(&m_opener);
        CDbManager::instance().SetUserId("10001");
        QVERIFY(im::ImClient::instance().init("KeloDataApp"));
        // The IM client is set up once for the whole run, and the hub before the first sign-in.
        m_hub = std::make_unique<im::ImEventHub>(im::ImClient::instance());
    }

    void init()
    {
        // Each test signs out and in again and clears the unread list, so sessions and unread
        // state do not carry over.
        m_exits.clear();
        im::ImClient &im = im::ImClient::instance();
        waitForCode([&im](std::function<void(int)> done) { im.logout(done); });
        QCOMPARE(signInAs(im, kAccount), int(im::kResSuccess));
        CSessionManager::instance().clearUnreadSessions();
        m_window = newWindow();
    }

    // Only the window is dropped; the hub and the sign-in stay for the next init.
    void cleanup() { m_window.reset(); }

    void theCardTheButtonsAndTheSensitiveWords()
    {
        QCOMPARE(m_window->find<QPushButton>("lab_login_name")->text(), QString::fromUtf8("小禾同学"));
        QCOMPARE(m_window->find<QPushButton>("btn_signation")->text(),
                 QString::fromUtf8("在青禾，重塑你的职业未来"));
        for (const char *name : {"main_btn_date", "main_btn_class", "main_btn_video", "main_btn_down"}) {
            auto *button = m_window->find<QPushButton>(name);
            // The four buttons stay disabled but each has a tooltip.
            QVERIFY2(!button->isEnabled(), name);
            QVERIFY(!button->toolTip().isEmpty());
        }
        m_opener.urls.clear();
        QTest::mouseClick(m_window->find<QPushButton>("main_btn_answer"), Qt::LeftButton);
        // The answer button opens exactly one URL through the opener, carrying the ticket and
        // subject 7.
        QCOMPARE(m_opener.urls.size(), size_t(1));
        const QString opened = m_opener.urls[0].toString(QUrl::FullyEncoded);
        QVERIFY2(opened.contains("pc-op-web?tc=" + QString(kTicket)), qPrintable(opened));
        // The path may appear encoded inside a query value or plain, so both forms are accepted.
        QVERIFY2(opened.contains("bang%2Fzanti%2Fsku%2F7") || opened.contains("bang/zanti/sku/7"),
                 qPrintable(opened));
        // The sensitive words arrive from the server after the window opens, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(
            CSessionManager::instance().sensitiveWords(),
            QStringList({QString::fromUtf8("微信"), QStringLiteral("QQ群"), QString::fromUtf8("加群"),
                         QString::fromUtf8("代考"), QString::fromUtf8("刷课")}),
            10000);
    }

    void anAvatarThatIsNoPictureIsNotKept()
    {
        m_window.reset();
        UserModel user = CUserManager::instance().user();
        const UserModel saved = user;
        // This URL points at an endpoint that returns no image.
        user.picUrl = m_server.baseUrl() + "NPcClient/getServerVersion";
        CUserManager::instance().setUser(user);
        const QString file = mainwin::avatarCacheFile(CUserManager::instance().userDataDir(), user.picUrl);
        m_window = newWindow();
        // The user is restored right after the window starts loading the bad URL, so later tests
        // see the normal avatar.
        CUserManager::instance().setUser(saved);
        const QString defaultAvatar = CUserManager::defaultImageName(CUserManager::DefaultImage::Avatar72);
        QTRY_COMPARE_WITH_TIMEOUT(CUserManager::instance().name(CUserManager::NameMap::AvatarFile, "10001"),
                                  defaultAvatar, 10000);
        QCOMPARE(m_window->find<CHeaderIconUI>("btn_login_header")->bkImage(), defaultAvatar);
        // Neither the cache file nor its partial .part download may be left behind.
        QVERIFY(!QFile::exists(file));
        QVERIFY(!QFile::exists(file + ".part"));
    }

    void theSignatureGoesToTheNameCard()
    {
        // Clicking swaps the signature button for an editor, and Return commits the text.
        QTest::mouseClick(m_window->find<QPushButton>("btn_signation"), Qt::LeftButton);
        auto *edit = m_window->find<QLineEdit>("lab_login_desc");
        QVERIFY(edit->isVisible());
        QVERIFY(!m_window->find<QPushButton>("btn_signation")->isVisible());
        edit->setText(QString::fromUtf8("今天也要好好学习"));
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!edit->isVisible(), 10000);
        QCOMPARE(m_window->find<QPushButton>("btn_signation")->text(), QString::fromUtf8("今天也要好好学习"));
        std::vector<im::NameCard> cards;
        // The new signature must reach the IM name card, fetched online for the user's own
        // account.
        QCOMPARE(waitForCode([&cards](std::function<void(int)> done) {
                     im::ImClient::instance().getNameCardsOnline({kAccount},
                                                                 [&cards, done](const auto &found) {
                                                                     cards = found;
                                                                     done(0);
                                                                 });
                 }),
                 0);
        QCOMPARE(cards.size(), size_t(1));
        QCOMPARE(cards[0].sign, std::string("今天也要好好学习"));
    }

    void forcedSignOutEndsTheRun_data()
    {
        QTest::addColumn<QString>("res");
        QTest::newRow("logout") << "logout";
        QTest::newRow("password changed") << "uppwd";
    }

    // Both res values end the run with exit code 0 and hide the window and tray.
    void forcedSignOutEndsTheRun()
    {
        QFETCH(QString, res);
        QString text;
        // Set up before the command is sent, so the box it raises is answered and its text
        // captured.
        testing::answerNextMessageBox(1, &text);
        QVERIFY(
            json::boolOf(forcedSignOut(res.toStdString(), kTicket, "您的账号已在后台被强制下线 a+b"), "ok"));
        QTRY_COMPARE_WITH_TIMEOUT(m_exits.size(), size_t(1), 15000);
        QCOMPARE(m_exits[0], 0);
        // The text arrives unchanged; the "+" shows that the message is not decoded as a form
        // value, which would turn it into a space.
        QCOMPARE(text, QString::fromUtf8("您的账号已在后台被强制下线 a+b"));
        QVERIFY(!m_window->isVisible());
        QVERIFY(!m_window->tray()->isShown());
    }

    // An older ticket's command changes nothing; the same command typed by a peer is only a chat message,
    // which goes to the unread list and the tray's pop-up.
    void othersCannotSignTheUserOutAndChatsGoToTheUnreadList()
    {
        // Signed with an older ticket, so nothing happens.
        QVERIFY(json::boolOf(forcedSignOut("logout", "TK-an-older-sign-in", "bye"), "ok"));
        // The same command text, URL-encoded and sent by a peer, is only a chat message.
        QCOMPARE(sendFromPeer(urlEncode(std::string(R"({"res":"logout","msg":"x","logoutTicket":")") + kTicket
                                        + "\"}")),
                 int(im::kResSuccess));
        QTRY_COMPARE_WITH_TIMEOUT(CSessionManager::instance().unreadSessions().size(), size_t(1), 15000);
        // The extra wait gives a wrongly triggered exit time to show up.
        QTest::qWait(300);
        QVERIFY(m_exits.empty());
        const UnreadSession entry = CSessionManager::instance().unreadSessions()[0];
        QCOMPARE(entry.sessionId, std::string("peer-teacher"));
        QCOMPARE(entry.unreadCount, 1);

        CTrayIconWnd *tray = m_window->tray();
        QVERIFY(tray->blinking());
        // showUnreadPopup reports whether anything was shown; the expected height is for a single
        // row.
        QVERIFY(tray->showUnreadPopup(QPoint(400, 590)));
        CMessageShowWnd *popup = tray->popup();
        QCOMPARE(popup->rowCount(), 1);
        QCOMPARE(popup->find<QLabel>("msgbox_caption")->text(), QString::fromUtf8("新消息(1)"));
        QCOMPARE(popup->height(), 44 + 70);
        // Ignoring all empties the list, stops the blinking and hides the pop-up, so a second show
        // finds nothing.
        QTest::mouseClick(popup->find<QPushButton>("btnIgnoreAll"), Qt::LeftButton);
        QVERIFY(CSessionManager::instance().unreadSessions().empty());
        QVERIFY(!tray->blinking());
        QVERIFY(!popup->isVisible());
        QVERIFY2(!tray->showUnreadPopup(QPoint(400, 590)), "nothing to show");
    }

    void aMessageSentWhileSignedOutIsUnreadAfterSignIn()
    {
        // The message is sent while the user is signed out, so it can only arrive through the hub
        // after sign-in.
        signInAfter([this] { QCOMPARE(sendFromPeer("你好，离线时的留言"), int(im::kResSuccess)); });
        QTRY_COMPARE_WITH_TIMEOUT(CSessionManager::instance().unreadSessions().size(), size_t(1), 15000);
        const UnreadSession entry = CSessionManager::instance().unreadSessions()[0];
        QCOMPARE(entry.sessionId, std::string("peer-teacher"));
        QCOMPARE(entry.unreadCount, 1);
        QVERIFY(m_window->tray()->blinking());
        QVERIFY(m_window->tray()->showUnreadPopup(QPoint(400, 590)));
        QCOMPARE(m_window->tray()->popup()->rowCount(), 1);
        // The window took every held event, so the hub holds none.
        QCOMPARE(m_hub->heldCount(), 0);
    }

    void aForcedSignOutQueuedWhileSignedOutIsHonoured()
    {
        QString text;
        // Set before signInAfter, because the box appears once the new window connects and handles
        // the queued command.
        testing::answerNextMessageBox(1, &text);
        signInAfter([this] { QVERIFY(json::boolOf(forcedSignOut("uppwd", kTicket, "密码已修改，请重新登录"), "ok")); });
        QTRY_COMPARE_WITH_TIMEOUT(m_exits.size(), size_t(1), 15000);
        QCOMPARE(m_exits[0], 0);
        QCOMPARE(text, QString::fromUtf8("密码已修改，请重新登录"));
        QVERIFY(!m_window->tray()->isShown());
    }

    // Until a chat opener exists an entry offers nothing to click and stays; with one, a click opens the
    // conversation and takes the entry off the list.
    void unreadEntriesOpenOnlyThroughAChatOpener()
    {
        UnreadSession waiting;
        waiting.sessionId = "peer-teacher";
        waiting.name = QString::fromUtf8("王老师");
        waiting.unreadCount = 2;
        // The entry is placed by hand without any peer, and the blinking is set by hand to match.
        CSessionManager::instance().setUnreadSession(waiting);
        m_window->tray()->setBlinking(true);

        CTrayIconWnd *tray = m_window->tray();
        QVERIFY(tray->showUnreadPopup(QPoint(400, 590)));
        CMessageShowWnd *popup = tray->popup();
        auto *list = popup->find<QListWidget>("unread_sessions");
        const auto clickFirst = [list] {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        };
        // Without an opener there is an arrow cursor, an explaining tooltip and a disabled
        // open-all button, and a click changes nothing.
        QCOMPARE(list->viewport()->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!list->item(0)->toolTip().isEmpty());
        QVERIFY(!popup->find<QPushButton>("btnOpenAll")->isEnabled());
        clickFirst();
        QCOMPARE(CSessionManager::instance().unreadSessions().size(), size_t(1));
        QVERIFY(tray->blinking());
        // The pop-up is hidden so the next show rebuilds it with an opener; the same list widget
        // is used again below.
        popup->hidePopup();

        std::vector<UnreadSession> opened;
        // The opener records entries instead of opening a chat.
        m_window->setChatOpener([&opened](const UnreadSession &entry) { opened.push_back(entry); });
        QVERIFY(tray->showUnreadPopup(QPoint(400, 590)));
        QCOMPARE(list->viewport()->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(list->item(0)->toolTip().isEmpty());
        QVERIFY(popup->find<QPushButton>("btnOpenAll")->isEnabled());
        clickFirst();
        QCOMPARE(opened.size(), size_t(1));
        QCOMPARE(opened[0].sessionId, std::string("peer-teacher"));
        QCOMPARE(opened[0].unreadCount, 2);
        // Opening the only entry empties the list and stops the blinking.
        QVERIFY(CSessionManager::instance().unreadSessions().empty());
        QVERIFY(!tray->blinking());
    }

    void kickOutBySameKindOfDeviceExits()
    {
        QString text;
        testing::answerNextMessageBox(1, &text);
        Json::Value body;
        body["userId"] = "10001";
        // The devserver kicks the session with reason 1; the window shows its fixed message and
        // exits with 0.
        body["reason"] = 1;
        QVERIFY(json::boolOf(admin().post("/__admin/kick", body), "ok"));
        QTRY_COMPARE_WITH_TIMEOUT(m_exits.size(), size_t(1), 15000);
        QCOMPARE(m_exits[0], 0);
        QCOMPARE(text, QString::fromUtf8("您得账号在异地登录,被迫下线!"));
    }

    void quitSignsOutOnlyWithoutAutoSignIn_data()
    {
        QTest::addColumn<bool>("autoLogin");
        QTest::newRow("password user") << false;
        QTest::newRow("auto sign-in user") << true;
    }

    void quitSignsOutOnlyWithoutAutoSignIn()
    {
        QFETCH(bool, autoLogin);
        UserModel user = CUserManager::instance().user();
        user.autoLogin = autoLogin;
        CUserManager::instance().setUser(user);
        // The logout count is taken before quitting, because the earlier tests have already made
        // requests.
        const size_t before = logoutRequests();
        QSignalSpy quitting(m_window.get(), &CMainChatWin::quitting);
        m_window->onMenuItem("menu_quit");
        QCOMPARE(quitting.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_exits.size(), size_t(1), 15000);
        QCOMPARE(m_exits[0], 0);
        // An empty data directory shows the IM client was signed out.
        QVERIFY2(im::ImClient::instance().userDataDir().empty(), "signed out of the IM service first");
        const Json::Value requests = admin().requests("/sso/pc/pc-lo");
        // A password user sends one SSO logout; an auto sign-in user sends none.
        QCOMPARE(size_t(requests.size()), before + (autoLogin ? 0 : 1));
        if (!autoLogin) {
            const std::string body = json::textOf(requests[Json::ArrayIndex(requests.size() - 1)], "body");
            // The logout body carries the current ticket and source=pc.
            QVERIFY2(body.find(std::string("ticket=") + kTicket) != std::string::npos, body.c_str());
            QVERIFY2(body.find("source=pc") != std::string::npos, body.c_str());
        }
        QVERIFY(!m_window->tray()->isShown());
        // autoLogin is reset so later tests run as a password user.
        user.autoLogin = false;
        CUserManager::instance().setUser(user);
    }

    void closeHidesWhenHidingIsOn()
    {
        // With hiding on, the close button and close() only hide or minimize, and nothing exits.
        CDbManager::instance().SaveWinHide(true);
        QTest::mouseClick(m_window->find<QPushButton>("btn_close"), Qt::LeftButton);
        QVERIFY(!m_window->isVisible() || m_window->isMinimized());
        m_window->close();
        QTest::qWait(50);
        QVERIFY(m_exits.empty());
        m_window->showFromTray();
        QVERIFY(m_window->isVisible() && !m_window->isMinimized());
        CDbManager::instance().SaveWinHide(false);
        // With hiding off, the same button ends the run.
        QTest::mouseClick(m_window->find<QPushButton>("btn_close"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_exits.size(), size_t(1), 15000);
    }

    void switchingUserMarksTheReloginAndStartsAgain()
    {
        m_restarts = 0;
        // The flag is set to 0 first, so reading 1 afterwards shows the window wrote it.
        QSettings(Paths::keloIniFile(), QSettings::IniFormat).setValue("Main/isRelogin", "0");
        m_window->onMenuItem("menu_change");
        QCOMPARE(QSettings(Paths::keloIniFile(), QSettings::IniFormat).value("Main/isRelogin").toString(),
                 QString("1"));
        // One restart of a new instance and one exit.
        QCOMPARE(m_restarts, 1);
        QCOMPARE(m_exits.size(), size_t(1));
        QVERIFY(!m_window->tray()->isShown());
    }

    void dropAtTheTopEdgeDocksAndSlides()
    {
        // Part of the window sits above the screen's top edge.
        m_window->move(100, -5);
        QCOMPARE(m_window->y(), -5);
        const QPoint caption(150, 20);
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, caption);
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, caption);
        // Releasing a drag there snaps the window to the top edge.
        QCOMPARE(m_window->y(), 0);

        // The cursor is moved away from the window, so the leave event tucks the window up with
        // only a strip left on screen.
        QCursor::setPos(700, 550);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(m_window.get(), &leave);
        QTRY_COMPARE(m_window->y(), -698);
        QVERIFY(!m_window->dock().shown());

        // An enter event with the cursor above the top edge slides the window back down and shows
        // the dock.
        QEnterEvent enter(QPointF(150, 690), QPointF(150, 690), QPointF(250, -8));
        QApplication::sendEvent(m_window.get(), &enter);
        QTRY_COMPARE(m_window->y(), 0);
        QVERIFY(m_window->dock().shown());

        // Once the window is away from the edge, leaving does nothing.
        m_window->move(100, 40); // away from the edge: leaving does not tuck it away
        QApplication::sendEvent(m_window.get(), &leave);
        QTest::qWait(200);
        QCOMPARE(m_window->y(), 40);
    }

    void settingsStoreEveryChangeAtOnce()
    {
        // A new user id with its database file removed gives default settings; the autostart file
        // is removed but its directory is created.
        QFile::remove(CDbManager::databaseFile("10077"));
        CDbManager::instance().SetUserId("10077"); // a fresh database
        QFile::remove(Paths::autostartFile());
        QDir().mkpath(QFileInfo(Paths::autostartFile()).absolutePath());
        m_window->onMenuItem("menu_sysset");
        QPointer<CSystemSetWnd> window = m_window->settingsWindow();
        QVERIFY(window);
        m_window->onMenuItem("menu_try_syset");
        // Asking again through the tray entry shows the same window instead of a second one.
        QVERIFY2(m_window->settingsWindow() == window.data(), "one settings window at a time");

        auto *startup = window->find<QCheckBox>("opt_open_startup");
        auto *hide = window->find<QCheckBox>("opt_out_");
        QVERIFY2(CDbManager::instance().GetWinStart(), "a new user's stored flag says on");
        // The stored flag is on, but the box follows whether the autostart file exists.
        QVERIFY2(!startup->isChecked(), "but there is no autostart entry, and the box shows the entry");
        QVERIFY(hide->isChecked());
        QVERIFY(window->find<QRadioButton>("opt_open_music")->isChecked());
        QVERIFY2(!QFile::exists(Paths::autostartFile()), "showing the stored state writes nothing");

        startup->click();
        QVERIFY(CDbManager::instance().GetWinStart());
        QFile entry(Paths::autostartFile());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // Checking writes a desktop entry with an Exec line and stores the flag; unchecking
        // removes both.
        QVERIFY(entry.readAll().contains("Exec="));
        startup->click();
        QVERIFY(!QFile::exists(Paths::autostartFile()));
        QVERIFY(!CDbManager::instance().GetWinStart());
        // an entry written elsewhere shows at once
        QVERIFY(InstallSettings::instance().setAutoStart(true, "/opt/kelo/bin/kelo"));
        QVERIFY(startup->isChecked());
        QVERIFY(InstallSettings::instance().setAutoStart(false, {}));
        QVERIFY(!startup->isChecked());

        hide->click();
        QVERIFY(!CDbManager::instance().GetWinHide());
        window->find<QRadioButton>("opt_close_music")->click();
        QVERIFY(!CDbManager::instance().GetSoundStart());
        m_window->onMenuItem("menu_try_unmusic");
        QVERIFY(CDbManager::instance().GetSoundStart());
        QVERIFY2(window->find<QRadioButton>("opt_open_music")->isChecked(), "the tray's switch shows in the window");

        const QString folder = QDir::tempPath() + "/kelo-picked";
        // The picker is replaced, so no dialog opens. A trailing slash is added, and the path is
        // stored in both the database and CRegeditManager.
        CSystemSetWnd::setFolderPicker([folder](QWidget *, const QString &) { return folder; });
        QTest::mouseClick(window->find<QPushButton>("btn_browse"), Qt::LeftButton);
        QCOMPARE(window->find<QLineEdit>("txt_down_path")->text(), folder + "/");
        QCOMPARE(QString::fromStdString(CDbManager::instance().GetDownloadPath()), folder + "/");
        QCOMPARE(QString::fromStdString(CRegeditManager::GetRegDownLoadValue()), folder + "/");
        // An empty pick counts as cancelling.
        CSystemSetWnd::setFolderPicker([](QWidget *, const QString &) { return QString(); });
        QTest::mouseClick(window->find<QPushButton>("btn_browse"), Qt::LeftButton);
        QCOMPARE(window->find<QLineEdit>("txt_down_path")->text(),
                 folder + "/"); // cancelling changes nothing

        // The download queue: 3 at once, no speed limit and resuming by default; each change is stored at once.
        auto *count = window->find<QSpinBox>("spin_down_count");
        auto *limit = window->find<QSpinBox>("spin_down_limit");
        auto *resume = window->find<QCheckBox>("opt_resume_down");
        QCOMPARE(count->value(), 3);
        QCOMPARE(count->maximum(), 10);
        QCOMPARE(limit->text(), QStringLiteral("不限速"));
        QVERIFY(resume->isChecked());
        count->setValue(2);
        limit->setValue(512);
        resume->click();
        QCOMPARE(InstallSettings::instance().maxDownloads(), 2);
        QCOMPARE(InstallSettings::instance().speedLimitKBps(), 512);
        QVERIFY(!InstallSettings::instance().resumeDownloads());
        // These values go back to the defaults so later runs start from them.
        count->setValue(3);
        limit->setValue(0);
        resume->click();

        // The class reminders: on, ten minutes ahead by default; the lead time follows the switch.
        auto *remind = window->find<QCheckBox>("opt_class_remind");
        auto *lead = window->find<QSpinBox>("spin_remind_minutes");
        QVERIFY(remind->isChecked());
        QCOMPARE(lead->value(), 10);
        lead->setValue(25);
        QCOMPARE(InstallSettings::instance().reminderLeadMinutes(), 25);
        remind->click();
        QVERIFY(!InstallSettings::instance().classReminders());
        QVERIFY(!lead->isEnabled());
        remind->click();
        // The lead time goes back to the default 10.
        lead->setValue(10);

        // An autostart entry that cannot be written: the box goes back to unchecked and 0 is stored.
        const QString autostartDir = QFileInfo(Paths::autostartFile()).absolutePath();
        QDir(autostartDir).removeRecursively();
        QFile blocker(autostartDir);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        startup->click();
        QVERIFY(!startup->isChecked());
        QVERIFY(!CDbManager::instance().GetWinStart());
        // The blocking file is removed so later tests can write the entry.
        QFile::remove(autostartDir);

        QTest::mouseClick(window->find<QPushButton>("close_btn"), Qt::LeftButton);
        // Closing destroys the window, which the QPointer shows as null, and the main window
        // forgets it.
        QTRY_VERIFY(window.isNull());
        QVERIFY(!m_window->settingsWindow());
        // The user id goes back to the one set in initTestCase.
        CDbManager::instance().SetUserId("10001");
    }

    void theTrayMenuNamesTheSoundSwitch()
    {
        QMenu *menu = m_window->tray()->menu();
        auto *sound = menu->findChild<QAction *>("menu_try_unmusic");
        QVERIFY(sound);
        CDbManager::instance().SaveSoundStart(false);
        // The menu text is refreshed on aboutToShow, which is emitted by hand because the menu is
        // never shown.
        emit menu->aboutToShow();
        QCOMPARE(sound->text(), QString::fromUtf8("打开声音"));
        sound->trigger();
        QVERIFY(CDbManager::instance().GetSoundStart());
        emit menu->aboutToShow();
        QCOMPARE(sound->text(), QString::fromUtf8("关闭声音"));
        // The quit entry ends the run through the exit hook.
        menu->findChild<QAction *>("menu_try_out")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(m_exits.size(), size_t(1), 15000);
    }

    void childWindowsEndWithTheMainWindow()
    {
        m_window->onMenuItem("menu_sysset");
        const QPointer<CSystemSetWnd> settings = m_window->settingsWindow();
        QVERIFY(settings);
        m_window.reset();
        // The settings window is destroyed together with the main window, before reset returns.
        QVERIFY(settings.isNull());
    }

    // Last: the service goes away.
    void aLostConnectionTurnsTheIconOffline()
    {
        QVERIFY(!m_window->tray()->offline());
        // The server is stopped, so no later test could sign in; the tray turns offline without
        // exiting.
        m_server.stop();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->tray()->offline(), 15000);
        QVERIFY(m_exits.empty());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The skin and the controls are set up before qExec, so every window the tests make uses them.
    ui::skin::install(app);
    controls::registerControls();
    MainChatWinTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainChatWinTest.moc"
