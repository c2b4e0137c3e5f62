// The login window against the devserver and broker of the test: every sign-in route from typing to the main
// window, the saved accounts, the QR-code panels and the IM sign-in.
#include "controls/Controls.h"
#include "download/CRegeditManager.h"
#include "login/CLognComboxWnd.h"
#include "login/CLoginPlayGif.h"
#include "login/CLoginQRCodeUI.h"
#include "login/CLoginWnd_UI.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/im/ImClient.h"
#include "platform/ui/Skin.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "tests/devserver/DevServerProcess.h"
#include "tests/login/FakeSecretStore.h"
#include "tests/service/FakeOpener.h"
#include "tests/support/AdminClient.h"
#include "tests/support/MessageBoxAnswer.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>

#include <future>
#include <memory>

using namespace kelo;

namespace {

// A stand-in for the main window: any window of the skin will do.
class FakeMainWindow : public ui::SkinWindow
{
protected:
    QString layoutName() const override { return QStringLiteral("AboutUS_Wnd"); }
};

// Expected label texts are written as UTF-8 literals; decoding them as UTF-8 lets them compare
// equal to the QString texts the window shows.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// One instance serves every test slot. Qt Test calls initTestCase once, then init, the test and
// cleanup around each private slot, so the server, the opener and the IM client live across tests
// while the window, files and counters are reset for each one.
class LoginWindowTest : public QObject
{
    Q_OBJECT
    testing::DevServerProcess m_server; // with its broker
    // Installed as the session manager's opener in initTestCase. It records the URLs the window
    // asks to open instead of opening them, and editsAndOptions reads and clears that list.
    testing::FakeOpener m_opener;
    // Secrets are kept under keys of the form "kelo.ini/<section>". held, answer and answerHeld()
    // let a test delay or refuse the store's replies, and init() resets all three.
    FakeSecretStore m_secrets;
    // Owns the login window under test. It is replaced by each open() and reset in cleanup(), so
    // no window outlives its test.
    std::unique_ptr<CLoginWnd_UI> m_window;
    // Number of createMainWindow hook calls in the current test, failed ones included.
    int m_mainWindows = 0;
    // Number of times the window asked the client to quit through the quit hook.
    int m_quits = 0;
    // Number of calls to the imRestored hook, which the window makes when a repeated IM sign-in
    // succeeds.
    int m_imRestored = 0;
    int m_automaticMainWindows = 0; // shown after the sign-in with the saved ticket
    // When true, the createMainWindow hook returns null so a test can follow the window's path for
    // a main window that cannot be built.
    bool m_mainWindowFails = false;

    // Each call makes a new client for the devserver's admin side. The tests use it to reset
    // state, inject faults, drive QR codes and read recorded requests.
    testing::AdminClient admin() { return testing::AdminClient(m_server); }

    // Builds a fresh set of hooks that capture this fixture, so each callback counts into the
    // fields above and the test can read those counts afterwards. Assigning to m_window destroys
    // any window from an earlier open() in the same test before the new one is shown.
    CLoginWnd_UI *open()
    {
        CLoginWnd_UI::Hooks hooks;
        // The count goes up before the failure check, so a creation that returns null is still
        // counted; aMainWindowThatCannotBeCreatedEndsTheClient relies on this to see that creation
        // was attempted.
        hooks.createMainWindow = [this]() -> ui::SkinWindow * {
            ++m_mainWindows;
            if (m_mainWindowFails)
                return nullptr;
            auto *main = new FakeMainWindow;
            // With this attribute, closing the fake in cleanup() or in a test also deletes it, so
            // the test never frees main windows by hand.
            main->setAttribute(Qt::WA_DeleteOnClose);
            return main;
        };
        hooks.quit = [this] { ++m_quits; };
        hooks.imRestored = [this] { ++m_imRestored; };
        // The count rises only when the window handed to the hook is the login window's own main
        // window and is already visible. A hook call with another or a hidden window leaves
        // m_automaticMainWindows unchanged.
        hooks.signedInAutomatically = [this](ui::SkinWindow *main) {
            if (main == m_window->mainWindow() && main->isVisible())
                ++m_automaticMainWindows;
        };
        // The secret store is the fixture's own fake, so every test can hold, answer or inspect
        // what the window stores and loads.
        m_window = std::make_unique<CLoginWnd_UI>(hooks, &m_secrets);
        m_window->showWindow();
        return m_window.get();
    }
    // Looks up a child of the login window by its object name from the skin layout, cast to T.
    // Callers use the result directly.
    template<typename T = QWidget> T *ctl(const char *name) { return m_window->find<T>(QString::fromLatin1(name)); }
    // Returns an empty string for a hidden label. A hidden error label therefore counts as no
    // error, even if it still holds the text of an earlier refusal.
    QString labelText(const char *name)
    {
        auto *label = ctl<QLabel>(name);
        return label && label->isVisible() ? label->text() : QString();
    }
    // Current index of the named stacked widget. The tests compare it with the page positions of
    // the layout, for example 0 for the sign-in form and 3 for the animation on tab_Login_ui.
    int page(const char *stack) { return ctl<QStackedWidget>(stack)->currentIndex(); }
    // Sets both fields directly, without key events, then clicks the button. Empty strings are
    // passed on purpose to reach the window's own checks before any request is sent.
    void signIn(const char *user, const char *password)
    {
        ctl<QLineEdit>("edit_user")->setText(QString::fromUtf8(user));
        ctl<QLineEdit>("edit_pwd")->setText(QString::fromUtf8(password));
        QTest::mouseClick(ctl<QPushButton>("btn_login"), Qt::LeftButton);
    }
    // Reads the devserver's SMS outbox and returns the code of the last message sent to this
    // number. After two sends, the newer code wins. If the request fails, the body does not parse,
    // or no message matches, the list is empty and the result is an empty string.
    std::string lastSmsCode(const std::string &mobile)
    {
        httplib::Client client(m_server.host(), m_server.port());
        const auto res = client.Get("/__admin/sms");
        const Json::Value list = res ? json::parse(res->body).value_or(Json::Value()) : Json::Value();
        std::string code;
        for (const Json::Value &sms : list)
            if (json::textOf(sms, "mobile") == mobile)
                code = json::textOf(sms, "code");
        return code;
    }
    // Raw text of the ini file, so a test can check that the password or ticket never appear in
    // it. Returns an empty string when the file does not exist.
    QString iniText()
    {
        QFile file(Paths::keloIniFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Writes a saved account the way the window stores one: flags in the ini section User_<slot>
    // and the secrets as JSON in the fake store under "kelo.ini/User_<slot>". Each call points
    // Main/CurrentUser at its own section, so the last call picks the current account.
    void writeAccount(int slot, const QString &name, bool remember, bool autoLogin, const QString &ticket,
                      const QString &token = {})
    {
        QSettings ini(Paths::keloIniFile(), QSettings::IniFormat);
        const QString section = QStringLiteral("User_%1").arg(slot);
        ini.setValue(section + "/userName", name);
        ini.setValue(section + "/appkey", "kelo-demo");
        // The IM account is written only together with a token. Without a token it is left empty,
        // as for a user without IM data.
        ini.setValue(section + "/account", token.isEmpty() ? QString() : QStringLiteral("stu10001"));
        ini.setValue(section + "/isRememberPwd", remember ? "1" : "0");
        ini.setValue(section + "/isAutoLogin", autoLogin ? "1" : "0");
        ini.setValue("Main/CurrentUser", section);
        // The password is always kelo123, so tests can expect it in the password field. The ticket
        // and token come from the caller, and an empty token is stored as an empty string.
        m_secrets.entries.insert("kelo.ini/" + section,
                                 QStringLiteral(R"({"userPwd":"kelo123","userTicket":"%1","token":"%2"})").arg(ticket, token));
    }
    // Blocks for up to five seconds until the IM client reports that logout is done. wait_for
    // returns on timeout without throwing, so a logout that never answers only delays the next
    // test.
    void imLogout()
    {
        std::promise<void> done;
        im::ImClient::instance().logout([&done](int) { done.set_value(); });
        done.get_future().wait_for(std::chrono::seconds(5));
    }

private slots:
    // Starts the devserver and its broker, then loads the deploy settings it wrote, so every
    // service and IM address the client uses points at it. Session manager and IM client are
    // singletons, so they are set up once for all tests.
    void initTestCase()
    {
        QVERIFY2(m_server.start(), m_server.error().c_str());
        DeploySettings::setCurrent(DeploySettings::fromFile(QString::fromStdString(m_server.deployFile())));
        CSessionManager::instance().setOpener(&m_opener);
        QVERIFY(im::ImClient::instance().init("KeloDataApp"));
    }

    // Returns the devserver to its starting state through the admin interface, which also lets
    // faults injected by an earlier test expire. It then deletes the saved accounts, secrets,
    // current user and counters so each test starts like a first run.
    void init()
    {
        admin().reset();
        QFile::remove(Paths::keloIniFile());
        m_secrets.entries.clear();
        m_secrets.held = false;
        // Reset each time because aSecretStorePromptNeitherBlocksNorBreaksTheSignIn switches the
        // fake to Cancelled.
        m_secrets.answer = SecretReply::Status::Ok;
        CUserManager::instance().setUser({});
        m_mainWindows = m_quits = m_imRestored = m_automaticMainWindows = 0;
        m_mainWindowFails = false;
    }

    // Closes the main window first; WA_DeleteOnClose deletes it. Then it destroys the login window
    // and logs out of the IM service, so the next test's IM sign-in starts logged out.
    void cleanup()
    {
        if (m_window && m_window->mainWindow())
            m_window->mainWindow()->close();
        m_window.reset();
        imLogout();
    }

    // Follows the plain password route from the form through the configuration animation to a
    // placed main window, checking the stored user, the tracking call, the saved account and a
    // later IM relogin.
    void passwordSignInOpensThePlacedMainWindowAndRemembersTheAccount()
    {
        open();
        // Checking auto sign-in also checks remember-password; the next line verifies that link.
        ctl<QAbstractButton>("chk_autologin")->setChecked(true);
        QVERIFY(ctl<QAbstractButton>("chk_rember")->isChecked()); // auto sign-in needs the password
        signIn("13800000001", "kelo123");
        QTRY_COMPARE(page("tab_Login_ui"), 3); // the animation while the configuration comes
        QTRY_VERIFY_WITH_TIMEOUT(m_window->mainWindow(), 15000);
        ui::SkinWindow *main = m_window->mainWindow();
        QVERIFY(main->isVisible());
        QVERIFY(!m_window->isVisible());
        // The main window is placed 50 px from the top and right edges of its screen. On a screen
        // 1920 px wide with a main window 400 px wide, x = 1920 − 400 − 50 = 1470 and y = 50.
        QCOMPARE(main->pos(), QPoint(main->screen()->geometry().width() - main->width() - 50, 50));
        QCOMPARE(im::ImClient::instance().account(), std::string("stu10001")); // the IM service took it
        const UserModel user = CUserManager::instance().user();
        QCOMPARE(user.userId, std::string("10001"));
        QVERIFY(user.autoLogin);
        // The user record takes its video domain from the deploy settings loaded in initTestCase.
        QCOMPARE(user.GrVideoDomainPath, DeploySettings::current().replayDomain());
        // the sign-in is tracked after the record is stored, with this user's id
        const Json::Value tracked = admin().requests("/track/trackLogin/add");
        // Exactly one tracking request is sent per sign-in, and its query carries the user's id.
        QCOMPARE(tracked.size(), 1u);
        QVERIFY(json::textOf(tracked[0], "query").find("10001") != std::string::npos);
        // the account is saved; its secrets are not in the file
        QSettings ini(Paths::keloIniFile(), QSettings::IniFormat);
        QCOMPARE(ini.value("Main/CurrentUser").toString(), QStringLiteral("User_0"));
        QCOMPARE(ini.value("User_0/userName").toString(), QStringLiteral("13800000001"));
        QCOMPARE(ini.value("User_0/isAutoLogin").toString(), QStringLiteral("1"));
        // The file holds names and flags only. Neither the password nor the session ticket may
        // appear in its text.
        const QString text = iniText();
        QVERIFY(!text.contains("kelo123"));
        QVERIFY(!text.contains(QString::fromStdString(user.ticket)));
        // Polled, because the secret store is written after the sign-in completes and not in the
        // same call.
        QTRY_VERIFY(m_secrets.entries.value("kelo.ini/User_0").contains("kelo123"));
        // a repeated IM sign-in that succeeds says that communication is back
        m_window->reloginIm();
        QTRY_COMPARE_WITH_TIMEOUT(m_imRestored, 1, 10000);
        QCOMPARE(m_mainWindows, 1);
    }

    // Each refusal puts its text under the field it concerns and clears the other label, and the
    // form stays on page 0 with the button usable.
    void refusalsShowTheServiceTextOrTheConnectionFailureInTheirLabels()
    {
        open();
        // Empty fields are checked locally and synchronously, which is why QCOMPARE is used here
        // without polling.
        signIn("", "x");
        QCOMPARE(labelText("lab_tip_err_account"), u("请输入用户名"));
        signIn("13800000001", "");
        QCOMPARE(labelText("lab_tip_err_msg"), u("请输入密码"));
        // The account complaint from the previous attempt is gone once only the password is
        // missing.
        QVERIFY(labelText("lab_tip_err_account").isEmpty());
        signIn("13800000001", "wrong");
        // A wrong password is reported under the account field, and the button is enabled again
        // for another attempt.
        QTRY_VERIFY(!labelText("lab_tip_err_account").isEmpty());
        QVERIFY(ctl<QPushButton>("btn_login")->isEnabled());
        signIn("13800000005", "kelo123"); // frozen: 403
        QTRY_VERIFY(!labelText("lab_tip_err_msg").isEmpty());
        QVERIFY(labelText("lab_tip_err_account").isEmpty());
        // The service's own refusal text must be shown, not the connection-failure text used for
        // transport errors.
        QVERIFY(labelText("lab_tip_err_msg") != u("远程连接异常"));
        // Without a times field the fault stays active for the rest of the test, so every later
        // password sign-in fails with 502. init() clears it for the next test.
        Json::Value fault;
        fault["path"] = "/sso/pc/pc-lg";
        fault["status"] = 502;
        admin().post("/__admin/fault", fault);
        signIn("13800000001", "kelo123");
        QTRY_COMPARE(labelText("lab_tip_err_msg"), u("远程连接异常"));
        QCOMPARE(page("tab_Login_ui"), 0);
        QCOMPARE(m_mainWindows, 0);
    }

    // An account that needs SMS verification lands on the verification sub-page. The test then
    // drives a failed code request, a double click and a sign-in with the code the devserver sent.
    void smsVerificationWithTheCodeFromTheOutbox()
    {
        open();
        signIn("13800000002", "kelo123");
        QTRY_COMPARE(page("tab_Login_ui"), 1);
        QCOMPARE(page("tab_phone_auth"), 1);
        auto *code = ctl<QLineEdit>("edit_auth_sms_code");
        // The code field is still empty, so Enter is refused locally with the empty-code text and
        // nothing is sent.
        QTest::keyClick(code, Qt::Key_Return); // Enter here is the verification sign-in
        QCOMPARE(labelText("lab_err_msg_auth"), u("请输入验证码"));
        auto *getCode = ctl<QPushButton>("btn_auth_get_code");
        // times = 1 makes only the next code request fail; the request after it succeeds.
        Json::Value down; // a code request that fails gives the button back
        down["path"] = "/sso/pc/pc-sms-code";
        down["status"] = 502;
        down["times"] = 1;
        admin().post("/__admin/fault", down);
        QTest::mouseClick(getCode, Qt::LeftButton);
        // The button is disabled as soon as the request leaves, and this check passes without
        // waiting for the answer.
        QVERIFY(!getCode->isEnabled());
        QTRY_COMPARE(labelText("lab_err_msg_auth"), u("远程连接异常"));
        QVERIFY(getCode->isEnabled());
        QCOMPARE(getCode->text(), u("获取验证码"));
        QTest::mouseClick(getCode, Qt::LeftButton);
        QTest::mouseClick(getCode, Qt::LeftButton); // a second click before the answer sends nothing
        QTRY_VERIFY(getCode->text().endsWith('s'));
        QVERIFY(!getCode->isEnabled());
        QTRY_VERIFY(!lastSmsCode("13800000002").empty());
        // Two requests in total: the one that failed and one for the two quick clicks.
        QCOMPARE(admin().requests("/sso/pc/pc-sms-code").size(), 2u);
        code->setText(QString::fromStdString(lastSmsCode("13800000002")));
        QTest::keyClick(code, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->mainWindow(), 15000);
        QCOMPARE(CUserManager::instance().user().userId, std::string("10002"));
        int passwordSignIns = 0;
        // Counts only records whose path is exactly the password endpoint, so only true password
        // sign-ins are counted.
        for (const Json::Value &request : admin().requests("/sso/pc/pc-lg"))
            passwordSignIns += json::textOf(request, "path") == "/sso/pc/pc-lg";
        QCOMPARE(passwordSignIns, 1); // Enter did not send the password again
    }

    // An account without a bound mobile lands on the binding sub-page. The test covers local
    // validation, a number already in use, the send countdown, the bind and the automatic return
    // to the form.
    void mobileBindingValidatesThenBindsAndReturnsToSignIn()
    {
        open();
        signIn("13800000003", "kelo123");
        QTRY_COMPARE(page("tab_Login_ui"), 1);
        QCOMPARE(page("tab_phone_auth"), 0);
        auto *getCode = ctl<QPushButton>("btn_get_code_bind");
        auto *phone = ctl<QLineEdit>("edit_phone_num");
        auto *code = ctl<QLineEdit>("edit_sms_code_bind");
        QTest::mouseClick(getCode, Qt::LeftButton);
        // With an empty number the click is refused locally before any request.
        QCOMPARE(labelText("lab_err_phone"), u("请输入手机号"));
        phone->setText("1391234567x");
        QTest::mouseClick(getCode, Qt::LeftButton);
        // A number containing a letter is refused locally with the malformed-number text.
        QCOMPARE(labelText("lab_err_phone"), u("账号有误"));
        code->setText("123456");
        QTest::mouseClick(ctl<QPushButton>("btn_bind_phone"), Qt::LeftButton);
        // Binding is refused until a code has been requested.
        QCOMPARE(labelText("lab_err_bind"), u("请先获取验证码"));
        phone->setText("13800000001"); // bound to another account: 306 under the number
        QTest::mouseClick(getCode, Qt::LeftButton);
        QTRY_VERIFY(!labelText("lab_err_phone").isEmpty());
        QVERIFY(labelText("lab_err_bind").isEmpty());
        // The service's refusal of a number in use gives the button back, so another number can be
        // tried.
        QTRY_VERIFY(getCode->isEnabled());
        // The surrounding spaces are trimmed before sending. lastSmsCode matches the trimmed
        // number exactly, so a code arrives only if trimming happened.
        phone->setText(" 13912345678 ");
        // Baseline taken here because the in-use number above already sent one validation.
        const size_t validations = admin().requests("/sso/pc/validate-mobile").size();
        QTest::mouseClick(getCode, Qt::LeftButton);
        QTest::mouseClick(getCode, Qt::LeftButton); // one SMS for a double click
        QTRY_VERIFY(!lastSmsCode("13912345678").empty());
        // The countdown starts at 60 and shows 59s after its first tick, while the button stays
        // disabled.
        QTRY_COMPARE(getCode->text(), QStringLiteral("59s"));
        QCOMPARE(admin().requests("/sso/pc/validate-mobile").size(), validations + 1);
        // Only one SMS was sent for the double click; the in-use number never reached the send
        // endpoint.
        QCOMPARE(admin().requests("/sso/pc/send-sms-code").size(), 1u);
        // A five-digit code is refused locally before the bind request.
        code->setText("12345");
        QTest::keyClick(code, Qt::Key_Return);
        QCOMPARE(labelText("lab_err_bind"), u("验证码为6位数字"));
        code->setText(QString::fromStdString(lastSmsCode("13912345678")));
        QTest::keyClick(code, Qt::Key_Return);
        // A successful bind shows page 2 with a three-second countdown and clears the number
        // field, then returns to the form within the five-second wait without signing in.
        QTRY_COMPARE(page("tab_Login_ui"), 2);
        QCOMPARE(labelText("lab_tip_bind_succeed"), u("3秒后界面跳转"));
        QVERIFY(phone->text().isEmpty());
        QTRY_COMPARE(labelText("lab_tip_bind_succeed"), u("2秒后界面跳转"));
        QTRY_COMPARE_WITH_TIMEOUT(page("tab_Login_ui"), 0, 5000);
        QCOMPARE(m_mainWindows, 0);
    }

    // An account that must confirm by QR gets the verification panel on page 2 of tab_login_mode.
    // Confirming its ticket through the admin interface and polling at once signs in without
    // waiting for the panel's timer.
    void qrVerificationSignsInOnceThePhoneConfirms()
    {
        open();
        signIn("13800000004", "kelo123");
        QTRY_COMPARE(page("tab_login_mode"), 2);
        auto *panel = ctl<CLoginQRCodeUI>("ui_qrcode_auth");
        QTRY_VERIFY(!panel->find<QLabel>("Lab_qrcode")->pixmap().isNull()); // the phone scans what it sees
        Json::Value confirm;
        confirm["ticket"] = panel->codeTicket();
        confirm["account"] = "13800000004";
        admin().post("/__admin/qr/confirm", confirm);
        panel->poll();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->mainWindow(), 15000);
        QCOMPARE(CUserManager::instance().user().userId, std::string("10004"));
        // The panel stops polling once its code has signed the user in.
        QVERIFY(!panel->isRunning());
        QSettings ini(Paths::keloIniFile(), QSettings::IniFormat);
        // After a verification sign-in the saved name is the name typed into the form.
        QCOMPARE(ini.value("User_0/userName").toString(), QStringLiteral("13800000004")); // account mode
    }

    // A QR sign-in from the start: a cancelled code is replaced, a scan moves to page 3, a
    // repeated scan changes nothing, and a confirm signs in.
    void qrSignInScannedThenConfirmedAndRemembered()
    {
        open();
        QTest::mouseClick(ctl<QPushButton>("opt_qrcode"), Qt::LeftButton);
        QVERIFY(!m_window->isAccountMode());
        QCOMPARE(page("tab_login_mode"), 0);
        auto *panel = ctl<CLoginQRCodeUI>("ui_qrcode_login");
        QTRY_VERIFY(!panel->find<QLabel>("Lab_qrcode")->pixmap().isNull());
        // The panel polls on a timer. The tests also call poll() directly so they need not wait
        // for it.
        QVERIFY(panel->pollTimer().isActive());
        // cancelled on the phone: a new code on the QR page
        const std::string cancelled = panel->codeTicket();
        Json::Value body;
        body["ticket"] = cancelled;
        admin().post("/__admin/qr/cancel", body);
        panel->poll();
        // A code cancelled on the phone is replaced by a new ticket, and the view stays on the QR
        // page, index 0.
        QTRY_VERIFY(!panel->codeTicket().empty() && panel->codeTicket() != cancelled);
        QCOMPARE(page("tab_login_mode"), 0);
        QTRY_VERIFY(!panel->find<QLabel>("Lab_qrcode")->pixmap().isNull());
        const std::string ticket = panel->codeTicket();
        body["ticket"] = ticket;
        admin().post("/__admin/qr/scan", body);
        panel->poll();
        QTRY_COMPARE(page("tab_login_mode"), 3);
        // Waits for the scan answer to be handled before polling again, so the second poll is not
        // ignored as overlapping.
        QTRY_VERIFY(!panel->isPollInFlight());
        panel->poll(); // the same scan again changes nothing
        QTRY_VERIFY(!panel->isPollInFlight());
        QCOMPARE(page("tab_login_mode"), 3);
        admin().post("/__admin/qr/confirm", body);
        panel->poll();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->mainWindow(), 15000);
        QCOMPARE(CUserManager::instance().user().userId, std::string("10001"));
        // remembered as the last account, under the user's id (the service names no sign-in name for it)
        QSettings ini(Paths::keloIniFile(), QSettings::IniFormat);
        QCOMPARE(ini.value("Main/CurrentUser").toString(), QStringLiteral("User_0"));
        QCOMPARE(ini.value("User_0/userName").toString(), QStringLiteral("10001"));
    }

    // Injected faults make the first code request and then the first picture fail. The test then
    // expires a code and shows that leaving the QR page cancels a late confirmation.
    void anExpiredCodeIsReplacedAndStoppingCancelsTheOutstandingPoll()
    {
        // the first code request fails, then the first picture: each time the panel says so in place of the
        // code and asks for a new code a second later
        for (const char *path : {"/sso/pc-thr/code-url", "/sso/pc-thr/qrcode"}) {
            // times = 1 on each path, so each fails once and then recovers.
            Json::Value down;
            down["path"] = path;
            down["status"] = 502;
            down["times"] = 1;
            admin().post("/__admin/fault", down);
        }
        open();
        QTest::mouseClick(ctl<QPushButton>("opt_qrcode"), Qt::LeftButton);
        auto *panel = ctl<CLoginQRCodeUI>("ui_qrcode_login");
        auto *picture = panel->find<QLabel>("Lab_qrcode");
        QTRY_VERIFY(picture->text().startsWith(u("二维码获取失败")));
        QTRY_VERIFY(!picture->pixmap().isNull());
        QVERIFY(picture->text().isEmpty());
        // Three code requests: the first fails; the second gets a code whose picture fails; the
        // third gets the code that is shown.
        QCOMPARE(admin().requests("/sso/pc-thr/code-url").size(), 3u);
        const std::string first = panel->codeTicket();
        Json::Value body;
        body["ticket"] = first;
        admin().post("/__admin/qr/expire", body);
        panel->poll();
        // An expired code is replaced in place: a new ticket, still on page 0, and the panel keeps
        // running.
        QTRY_VERIFY(!panel->codeTicket().empty() && panel->codeTicket() != first);
        QCOMPARE(page("tab_login_mode"), 0);
        QVERIFY(panel->isRunning());

        // a confirmed code whose answer is late: switching to the account page cancels it
        const std::string second = panel->codeTicket();
        Json::Value slow;
        slow["path"] = "/sso/pc-thr/pc-lrs";
        // The confirmation answer is delayed 1500 ms so it is still outstanding when the page
        // changes.
        slow["delayMs"] = 1500;
        admin().post("/__admin/fault", slow);
        body["ticket"] = second;
        admin().post("/__admin/qr/confirm", body);
        panel->poll();
        QVERIFY(panel->isPollInFlight());
        // Switching to the account page cancels the poll in flight and stops the timer at once,
        // before the event loop runs again.
        QTest::mouseClick(ctl<QPushButton>("opt_account"), Qt::LeftButton);
        QVERIFY(!panel->isPollInFlight());
        QVERIFY(!panel->isRunning());
        QVERIFY(!panel->pollTimer().isActive());
        // 2500 ms is longer than the 1500 ms delay, so any late answer would have arrived by now
        // and must not open a main window.
        QTest::qWait(2500);
        QCOMPARE(m_mainWindows, 0);
        QCOMPARE(page("tab_Login_ui"), 0);
        QCOMPARE(page("tab_login_mode"), 1);
    }

    // Four saved accounts, with slot 2 written last so it is the current one, fill the form and
    // are listed in the drop-down. The test then picks one row and deletes another.
    void savedAccountsLoadCurrentFirstAndTheDropDownListsThem()
    {
        writeAccount(0, "zero@qinghe.cn", false, false, {});
        writeAccount(1, "one@qinghe.cn", false, false, {});
        writeAccount(3, "three@qinghe.cn", true, false, "TK-x");
        writeAccount(2, "two@qinghe.cn", false, true, "TK-y"); // auto sign-in without the password: none
        open();
        QCOMPARE(ctl<QLineEdit>("edit_user")->text(), QStringLiteral("two@qinghe.cn"));
        QVERIFY(ctl<QLineEdit>("edit_pwd")->text().isEmpty());
        // With an account filled in, the focus starts in the password field.
        QCOMPARE(m_window->focusWidget(), ctl<QLineEdit>("edit_pwd")); // the account is there: the password is next
        QCOMPARE(page("tab_Login_ui"), 0);
        QVERIFY(ctl<QWidget>("btn_users")->isVisible());
        QTest::mouseClick(ctl<QPushButton>("btn_users"), Qt::LeftButton);
        auto *dropDown = m_window->findChild<CLognComboxWnd *>();
        QVERIFY(dropDown);
        QCOMPARE(dropDown->height(), 126);
        QStringList names;
        for (QLabel *label : dropDown->findChildren<QLabel *>("user_name"))
            names << label->text();
        // The current account comes first, then the others in the order three, one, zero.
        QCOMPARE(names, (QStringList {"two@qinghe.cn", "three@qinghe.cn", "one@qinghe.cn", "zero@qinghe.cn"}));
        // Clicking the second row picks three, whose password comes from the secret store and is
        // polled because it arrives after the click.
        QTest::mouseClick(dropDown->findChildren<QLabel *>("user_name").at(1)->parentWidget(), Qt::LeftButton);
        QCOMPARE(ctl<QLineEdit>("edit_user")->text(), QStringLiteral("three@qinghe.cn"));
        QTRY_COMPARE(ctl<QLineEdit>("edit_pwd")->text(), QStringLiteral("kelo123"));
        QVERIFY(ctl<QAbstractButton>("chk_rember")->isChecked());
        QTRY_VERIFY(!m_window->findChild<CLognComboxWnd *>());
        // deleting a row deletes its section and its secrets
        QTest::mouseClick(ctl<QPushButton>("btn_users"), Qt::LeftButton);
        dropDown = m_window->findChild<CLognComboxWnd *>();
        // The third row in the order above is one, which is section User_1, so both that section
        // and its secrets must go.
        QTest::mouseClick(dropDown->findChildren<QPushButton *>("user_del").at(2), Qt::LeftButton);
        QTRY_VERIFY(!m_window->findChild<CLognComboxWnd *>());
        QVERIFY(!QSettings(Paths::keloIniFile(), QSettings::IniFormat).childGroups().contains("User_1"));
        QTRY_VERIFY(!m_secrets.entries.contains("kelo.ini/User_1"));
        QCOMPARE(m_mainWindows, 0);
        // No client request was made: loading, picking and deleting accounts never sign in.
        QCOMPARE(admin().requests("/NPcClient/").size(), 0u);
    }

    // With Main/isRelogin set, the saved account is filled in with auto sign-in still checked, but
    // no automatic sign-in is made, and the flag is reset to "0" so the skip happens only once.
    void autoSignInIsSkippedOnceAfterARestartForAnotherAccount()
    {
        writeAccount(0, "13800000001", true, true, "TK-whatever");
        QSettings(Paths::keloIniFile(), QSettings::IniFormat).setValue("Main/isRelogin", "1");
        open();
        QTRY_COMPARE(ctl<QLineEdit>("edit_pwd")->text(), QStringLiteral("kelo123"));
        QVERIFY(ctl<QAbstractButton>("chk_autologin")->isChecked());
        QCOMPARE(page("tab_Login_ui"), 0);
        QCOMPARE(QSettings(Paths::keloIniFile(), QSettings::IniFormat).value("Main/isRelogin").toString(),
                 QStringLiteral("0"));
        QCOMPARE(admin().requests("/NPcClient/").size(), 0u);
    }

    // Auto sign-in with a ticket the service refuses as expired ends on the account page with the
    // saved password filled in and the button enabled.
    void anExpiredSavedTicketEndsOnTheAccountPageWithThePassword()
    {
        writeAccount(0, "13800000001", true, true, "TKexpired-demo-ticket");
        open();
        QTRY_COMPARE(labelText("lab_tip_err_msg"), u("保存的密码已过期,请重新登录"));
        QCOMPARE(page("tab_Login_ui"), 0);
        QCOMPARE(page("tab_login_mode"), 1);
        QCOMPARE(ctl<QLineEdit>("edit_pwd")->text(), QStringLiteral("kelo123"));
        QVERIFY(ctl<QPushButton>("btn_login")->isEnabled());
        QCOMPARE(m_mainWindows, 0);
    }

    // The desktop's keyring may first show its own prompt, which the user answers when they like, or cancels.
    void aSecretStorePromptNeitherBlocksNorBreaksTheSignIn()
    {
        // answered late: the window opens usable at once, and the automatic sign-in follows the answer
        m_secrets.held = true;
        // The ticket is one the devserver treats as expired, so the automatic sign-in that follows
        // the late answer ends with the expired-ticket text.
        writeAccount(0, "13800000001", true, true, "TKexpired-demo-ticket");
        open();
        // The account name comes from the ini file and shows at once, while the password waits for
        // the held store.
        QCOMPARE(ctl<QLineEdit>("edit_user")->text(), QStringLiteral("13800000001"));
        QVERIFY(ctl<QLineEdit>("edit_pwd")->text().isEmpty());
        QVERIFY(ctl<QPushButton>("btn_login")->isEnabled());
        QCOMPARE(m_secrets.heldCalls(), 1);
        // Releasing the held read lets the automatic sign-in run with the saved ticket.
        m_secrets.answerHeld();
        QTRY_COMPARE(labelText("lab_tip_err_msg"), u("保存的密码已过期,请重新登录")); // the saved ticket was used
        QCOMPARE(ctl<QLineEdit>("edit_pwd")->text(), QStringLiteral("kelo123"));

        // a sign-in while the store still asks: the main window does not wait for it, and the answer that
        // comes after the login window has gone is still stored
        signIn("13800000001", "kelo123");
        QTRY_VERIFY_WITH_TIMEOUT(m_window->mainWindow(), 15000);
        QCOMPARE(QSettings(Paths::keloIniFile(), QSettings::IniFormat).value("User_0/isRememberPwd").toString(),
                 QStringLiteral("1"));
        QCOMPARE(m_secrets.heldCalls(), 1);
        // Destroys the login window while the store still holds the write. Clearing the entries
        // first means the check below can pass only through the late answer.
        cleanup();
        m_secrets.entries.clear();
        m_secrets.answerHeld();
        QVERIFY(m_secrets.entries.value("kelo.ini/User_0").contains("kelo123"));

        // cancelled: the account is saved without its secrets, and the log says why
        m_secrets.answer = SecretReply::Status::Cancelled;
        // For the cancelled reply the saved account is removed as well, so User_0 is written fresh
        // by this sign-in.
        m_secrets.entries.clear();
        QFile::remove(Paths::keloIniFile());
        QFile log(Paths::stateDir() + "/Log/KeloClientChat.log");
        // Only log text written after this point is read, so older runs in the same log cannot
        // satisfy the check.
        const qint64 logged = log.size();
        open();
        ctl<QAbstractButton>("chk_autologin")->setChecked(true);
        signIn("13800000001", "kelo123");
        QTRY_VERIFY_WITH_TIMEOUT(m_window->mainWindow(), 15000);
        QCOMPARE(m_secrets.heldCalls(), 1);
        m_secrets.answerHeld();
        QSettings ini(Paths::keloIniFile(), QSettings::IniFormat);
        QCOMPARE(ini.value("User_0/userName").toString(), QStringLiteral("13800000001"));
        QCOMPARE(ini.value("User_0/isAutoLogin").toString(), QStringLiteral("1"));
        QVERIFY(m_secrets.entries.isEmpty());
        QVERIFY(log.open(QIODevice::ReadOnly) && log.seek(logged));
        QVERIFY(QString::fromUtf8(log.readAll()).contains("section:[User_0] is not remembered: the secret store did not take it [cancelled"));
        // Two creations in this test: the sign-in in its second part and the one in its third. The
        // counter is not reset between parts.
        QCOMPARE(m_mainWindows, 2);
    }

    // A saved account with a real service ticket but a wrong IM token must still open the main
    // window automatically, and it schedules an IM retry.
    void refusedImCredentialsOpenTheMainWindowAndRetryLater()
    {
        // a real ticket from the service, with an IM token it never gave out
        m_secrets.held = true;
        open();
        signIn("13800000001", "kelo123");
        QTRY_VERIFY_WITH_TIMEOUT(m_window->mainWindow(), 15000);
        QCOMPARE(m_automaticMainWindows, 0); // the user's own sign-in
        // Answered and released before the saved account is written, so no pending write from the
        // first sign-in can overwrite it.
        m_secrets.answerHeld(); // the store is done with this sign-in before the account below is written
        m_secrets.held = false;
        const QString ticket = QString::fromStdString(CUserManager::instance().user().ticket);
        m_window->mainWindow()->close();
        m_window.reset();
        imLogout();
        QFile::remove(Paths::keloIniFile());
        // Reset so the count below covers only the automatic sign-in.
        m_mainWindows = 0;
        writeAccount(0, "13800000001", true, true, ticket, "not-the-token");
        open();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->mainWindow(), 20000);
        QCOMPARE(CUserManager::instance().user().userId, std::string("10001"));
        QCOMPARE(m_mainWindows, 1);
        QCOMPARE(m_automaticMainWindows, 1); // the saved ticket's sign-in: a client started with the session tucks it away
        // After the IM service refuses the token, the window schedules a retry with a 5000 ms
        // delay.
        QTRY_COMPARE(m_window->imRetryDelayMs(), 5000);
    }

    // An account the service gives no IM data for opens the main window without signing in to IM,
    // and no retry is scheduled, which shows as a delay of 0.
    void anAccountWithoutImDataOpensTheMainWindowWithoutIm()
    {
        open();
        signIn("demo@qinghe.cn", "kelo123");
        QTRY_VERIFY_WITH_TIMEOUT(m_window->mainWindow(), 15000);
        QVERIFY(im::ImClient::instance().userDataDir().empty()); // not signed in to the IM service
        QCOMPARE(m_window->imRetryDelayMs(), 0);
    }

    // A null main window makes the window ask to quit once. Closing the login window afterwards
    // asks again, which gives two calls.
    void aMainWindowThatCannotBeCreatedEndsTheClient()
    {
        m_mainWindowFails = true;
        open();
        signIn("demo@qinghe.cn", "kelo123");
        QTRY_COMPARE_WITH_TIMEOUT(m_quits, 1, 15000);
        QVERIFY(!m_window->mainWindow());
        QTest::mouseClick(ctl<QPushButton>("btnclose"), Qt::LeftButton);
        QCOMPARE(m_quits, 2);
    }

    void editsAndOptions()
    {
        open();
        auto *user = ctl<QLineEdit>("edit_user");
        user->setFocus();
        // The account field drops '&' from inserted text.
        user->insert("a&b");
        QCOMPARE(user->text(), QStringLiteral("ab"));
        QCOMPARE(user->cursorPosition(), 1);
        ctl<QLineEdit>("edit_pwd")->setText("secret");
        QVERIFY(ctl<QWidget>("btn_pwd")->isVisible());
        QTest::keyClick(user, Qt::Key_Tab);
        QCOMPARE(m_window->focusWidget(), ctl<QLineEdit>("edit_pwd"));
        // Tabbing into the password field selects its whole text.
        QCOMPARE(ctl<QLineEdit>("edit_pwd")->selectedText(), QStringLiteral("secret"));
        QTest::mouseClick(ctl<QPushButton>("btn_pwd"), Qt::LeftButton);
        // The button next to the password clears the field and hides itself while the field is
        // empty.
        QVERIFY(ctl<QLineEdit>("edit_pwd")->text().isEmpty());
        QVERIFY(!ctl<QWidget>("btn_pwd")->isVisible());
        ctl<QAbstractButton>("chk_autologin")->setChecked(true);
        // Auto sign-in and remember-password are linked both ways: checking auto checks remember,
        // and unchecking remember unchecks auto.
        QVERIFY(ctl<QAbstractButton>("chk_rember")->isChecked());
        ctl<QAbstractButton>("chk_rember")->setChecked(false);
        QVERIFY(!ctl<QAbstractButton>("chk_autologin")->isChecked());
        QVERIFY(!ctl<QWidget>("btn_users")->isVisible()); // nothing saved: a plain edit
        // The colour tag becomes a span whose colour keeps the last six hex digits, so #0035D48F
        // becomes #35D48F. The bare & is escaped as &amp;.
        QCOMPARE(CLoginQRCodeUI::colourMarkup(u("打开 <c #0035D48F>青禾课堂APP</c> & 扫码")),
                 u("打开 <span style=\"color:#35D48F\">青禾课堂APP</span> &amp; 扫码"));
        // the local files: the chosen download folder, or a box when it is gone
        CRegeditManager::SetRegDownLoadValue(Paths::home().toStdString() + "/gone/");
        QString boxText;
        // Prepared before the click that shows the box, so the box is answered and its text is
        // captured into boxText.
        testing::answerNextMessageBox(1, &boxText);
        QTest::mouseClick(ctl<QPushButton>("btn_localfile"), Qt::LeftButton);
        QCOMPARE(boxText, u("文件已删除或移动位置"));
        QVERIFY(m_opener.urls.empty());
        CRegeditManager::SetRegDownLoadValue(Paths::home().toStdString() + "/");
        QTest::mouseClick(ctl<QPushButton>("btn_localfile"), Qt::LeftButton);
        QCOMPARE(m_opener.urls.size(), size_t(1));
        // The opener gets the chosen download folder as an absolute local-file URL.
        QCOMPARE(m_opener.urls[0], QUrl::fromLocalFile(QFileInfo(Paths::home() + "/").absoluteFilePath()));
        m_opener.urls.clear();
        QTest::mouseClick(ctl<QPushButton>("btn_regedit"), Qt::LeftButton);
        QCOMPARE(m_opener.urls.size(), size_t(1));
        QCOMPARE(m_opener.urls[0].toString().toStdString(), DeploySettings::current().registerPage());
    }

    // Keyboard behaviour on the form and the two ways back from a sub-page. Escape never closes
    // the window, and Enter confirms a page from any control on it.
    void keysFocusAndTheWayBackFromSubPages()
    {
        open();
        auto *user = ctl<QLineEdit>("edit_user");
        QCOMPARE(m_window->focusWidget(), user); // typing starts in the account field
        signIn("", "x");
        QCOMPARE(labelText("lab_tip_err_account"), u("请输入用户名"));
        QTest::keyClicks(user, "1380000000");
        // Typing in the account field hides its complaint at the first key.
        QVERIFY(labelText("lab_tip_err_account").isEmpty()); // the complaint goes with the first key
        QTest::keyClick(user, Qt::Key_Escape); // Esc on the first page neither closes nor ends anything
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_quits, 0);

        // Enter confirms the page from anywhere on it (once); Esc or the back link leaves a sub-page
        QTest::keyClick(user, '2');
        ctl<QLineEdit>("edit_pwd")->setText("kelo123");
        auto *remember = ctl<QAbstractButton>("chk_rember");
        remember->setFocus();
        QTest::keyClick(remember, Qt::Key_Return);
        QTRY_COMPARE(page("tab_Login_ui"), 1);
        QCOMPARE(page("tab_phone_auth"), 1);
        // Enter on the checkbox sent exactly one password sign-in.
        QCOMPARE(admin().requests("/sso/pc/pc-lg").size(), 1u);
        // Escape on the verification sub-page returns to the form, with the account mode still
        // selected.
        QTest::keyClick(ctl<QLineEdit>("edit_auth_sms_code"), Qt::Key_Escape);
        QCOMPARE(page("tab_Login_ui"), 0);
        QCOMPARE(page("tab_login_mode"), 1);
        signIn("13800000003", "kelo123"); // binding page
        QTRY_COMPARE(page("tab_Login_ui"), 1);
        QCOMPARE(page("tab_phone_auth"), 0);
        auto *back = ctl<QPushButton>("btn_phone_back");
        QVERIFY(back->isVisible());
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(page("tab_Login_ui"), 0);
        QCOMPARE(page("tab_login_mode"), 1);
        QCOMPARE(m_mainWindows, 0);
        QCOMPARE(m_quits, 0);
    }

    // The drop animation moves the logo down 10 px per step until it is hidden. Then the GIF plays
    // framesOnce frames once and switches to looping.
    void theAnimationDropsTheLogoThenPlaysOnceThenLoops()
    {
        open();
        auto *play = ctl<CLoginPlayGif>("ui_play_gif");
        play->start();
        const int top = play->logo()->y();
        play->dropStep();
        QCOMPARE(play->logo()->y(), top + 10);
        while (!play->logo()->isHidden())
            play->dropStep();
        QVERIFY(play->logo()->y() > 175);
        LoginAnimation *gif = play->animation();
        QCOMPARE(gif->mode(), LoginAnimation::Mode::Once);
        // After exactly framesOnce frames the mode changes from once to loop.
        for (int i = 0; i < LoginAnimation::framesOnce; ++i)
            gif->nextFrame();
        QCOMPARE(gif->mode(), LoginAnimation::Mode::Loop); // then it turns until stopped
        QVERIFY(gif->isPlaying());
        play->stop();
    }
};

// Sets up the skin, custom controls and logging before any window is built, then runs the test
// object. The log folder under the state directory is the one
// aSecretStorePromptNeitherBlocksNorBreaksTheSignIn reads back.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::skin::install(app);
    controls::registerControls();
    log::Config logging; // the client's log in the test's home, for a look after a failure
    // Verbose logging, so the log line checked in the secret-store test is written.
    logging.maxSeverity = int(log::Severity::Verbose);
    logging.folder = Paths::stateDir() + "/Log/";
    log::init(logging);
    LoginWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LoginWindowTest.moc"
