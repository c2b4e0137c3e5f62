// The start-up version check and the update window against the devserver of the test.
#include "app/CUpdateKeloChat.h"
#include "app/UpdateCheck.h"
#include "controls/CMessageBoxWnd.h"
#include "controls/Controls.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Paths.h"
#include "platform/http/Proxy.h"
#include "platform/ui/Skin.h"
#include "service/CSessionManager.h"
#include "tests/devserver/DevServerProcess.h"
#include "tests/service/FakeOpener.h"
#include "tests/support/AdminClient.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/MessageBoxAnswer.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace kelo;

namespace {


// Records which of the update window's two callbacks ran.
struct Outcome
{
    bool loginOpened = false;
    bool quit = false;
};

} // namespace

// Each slot runs against a dev server started with --no-broker. Its deployment file becomes the
// current DeploySettings, and m_opener records installer starts and opened URLs.
class UpdateTest : public QObject
{
    Q_OBJECT
    testing::DevServerProcess m_server {{"--no-broker"}};
    testing::FakeOpener m_opener;

    // Runs the start-up check with the given local version, downloading into the update box
    // folder.
    update::UpdateTarget check(const std::string &local)
    {
        return update::runStartupVersionCheck(local, Paths::updateBoxDir());
    }

    // Runs the update window to its end.
    Outcome runWindow(const update::UpdateTarget &target)
    {
        Outcome outcome;
        // The first callback marks that the login window was opened, and the second marks a quit.
        // QPointer is used because WA_DeleteOnClose may let the window delete itself, after which
        // data() is null and the delete below does nothing.
        QPointer<CUpdateKeloChat> window = new CUpdateKeloChat(
            target, {[&] { outcome.loginOpened = true; }, [&] { outcome.quit = true; }}, m_opener);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->showWindow();
        window->startDownload();
        // QTRY_VERIFY_WITH_TIMEOUT returns from the enclosing function on failure. Wrapping it in
        // a lambda keeps that return out of runWindow, so the window is still deleted. Events are
        // processed for up to 30 seconds while waiting.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.loginOpened || outcome.quit, 30000); }();
        delete window.data();
        return outcome;
    }

private slots:
    void initTestCase()
    {
        // The deploy file comes from the started server, so every request the update code makes
        // goes to it.
        QVERIFY2(m_server.start(), m_server.error().c_str());
        DeploySettings::setCurrent(DeploySettings::fromFile(QString::fromStdString(m_server.deployFile())));
        // The session manager's opener is replaced, so installer starts and opened URLs are
        // recorded rather than acted on.
        CSessionManager::instance().setOpener(&m_opener);
    }

    void init()
    {
        // Server faults and versions from the previous slot are reset, and the opener's records
        // are cleared, before each slot.
        testing::AdminClient(m_server).reset();
        m_opener.urls.clear();
        m_opener.starts.clear();
    }

    void versionCheckOutcomes()
    {
        testing::AdminClient admin(m_server);
        // The server now reports 5.0.3.4.
        admin.post("/__admin/version", [] {
            Json::Value v;
            v["version"] = "5.0.3.4";
            return v;
        }());
        QVERIFY(!check("5.0.3.4").needed());
        // 10 > 4 as numbers, although "10" sorts before "4" as text.
        QVERIFY(!check("5.0.3.10").needed()); // numerically newer than the service's
        QVERIFY(!check("5.0.3").needed());    // malformed
        const update::UpdateTarget target = check("5.0.3.3");
        QVERIFY(target.needed());
        QVERIFY(QString::fromStdString(target.url).endsWith("/files/update/keloApp-5.0.3.4.run"));
        // The installer lands in the update box under the file name taken from the URL. The plain
        // concatenation shows that updateBoxDir() ends with a separator.
        QCOMPARE(target.installerPath, Paths::updateBoxDir() + "keloApp-5.0.3.4.run");
        QVERIFY(QFileInfo(Paths::updateBoxDir()).isDir());
    }

    void failedVersionRequestsMeanNoUpdate()
    {
        testing::AdminClient admin(m_server);
        Json::Value fault;
        fault["path"] = "/NPcClient/getServerVersion";
        fault["status"] = 500;
        // First the server-version request fails with 500. Then version.txt fails with 404 and an
        // empty body. Either failure means no update.
        admin.post("/__admin/fault", fault);
        QVERIFY(!check("0.0.0.1").needed());
        admin.remove("/__admin/fault");
        fault["path"] = "/update/version.txt";
        fault["status"] = 404;
        fault["truncateBody"] = 0;
        admin.post("/__admin/fault", fault);
        QVERIFY(!check("0.0.0.1").needed());
        admin.remove("/__admin/fault");
    }

    // A service that accepts the connection and never answers: the check still ends (the request's time-out).
    void aSilentServiceEndsTheWait()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        DeploySettings settings = DeploySettings::current();
        const DeploySettings saved = settings;
        // clientApi is pointed at a port that accepts connections and never replies. The earlier
        // settings are put back afterwards.
        settings.setValue("hosts/clientApi", QString("http://127.0.0.1:%1/NPcClient/").arg(silent.serverPort()));
        DeploySettings::setCurrent(settings);
        QVERIFY(!check("0.0.0.1").needed());
        DeploySettings::setCurrent(saved);
    }

    void aSignedInstallerIsStarted()
    {
        // With a local version this low, the dev server's version is expected to be newer.
        const update::UpdateTarget target = check("0.0.0.1");
        QVERIFY(target.needed());
        const Outcome outcome = runWindow(target);
        QVERIFY(outcome.quit);
        QVERIFY(!outcome.loginOpened);
        QCOMPARE(m_opener.starts.size(), size_t(1));
        QCOMPARE(m_opener.starts[0].program, target.installerPath);
        QVERIFY(QFileInfo(target.installerPath).size() >= 10241);
        // The started installer is left executable, and no .part file remains beside it.
        QVERIFY(QFileInfo(target.installerPath).isExecutable());
        QVERIFY(!QFileInfo::exists(target.installerPath + ".part"));
    }

    void anUnsignedInstallerSendsTheUserToTheWebSite()
    {
        const update::UpdateTarget target = check("0.0.0.1");
        testing::AdminClient admin(m_server);
        Json::Value fault;
        // The signature is fetched from the installer's path plus ".sig". Failing it with 404
        // leaves the download unsigned.
        fault["path"] = QUrl(QString::fromStdString(target.url)).path().toStdString() + ".sig";
        fault["status"] = 404;
        admin.post("/__admin/fault", fault);
        QString message;
        // The next message box is answered with 1, and its text is captured into message.
        testing::answerNextMessageBox(1, &message);
        const Outcome outcome = runWindow(target);
        QVERIFY(outcome.quit);
        QCOMPARE(message, QString::fromUtf8("升级失败，请到官网下载最新版本"));
        QVERIFY(m_opener.starts.empty());
        QCOMPARE(m_opener.urls.size(), size_t(1));
        // Instead of starting anything, the opener receives the home page from the current
        // deployment settings.
        QCOMPARE(m_opener.urls[0].toString(), QString::fromStdString(DeploySettings::current().homePage()));
        admin.remove("/__admin/fault");
    }

    // The proxy chosen in the settings carries the version check and the installer's download.
    void theUpdateGoesThroughTheChosenProxy()
    {
        testing::LoopbackProxy proxy(testing::LoopbackProxy::Kind::Http);
        QVERIFY(proxy.start());
        http::Proxy chosen;
        chosen.mode = http::Proxy::Mode::Manual;
        chosen.host = proxy.host();
        chosen.port = proxy.port();
        http::setCurrentProxy(chosen);
        const update::UpdateTarget target = check("0.0.0.1");
        const Outcome outcome = runWindow(target);
        // The proxy setting is cleared before any check can return early, so later slots do not go
        // through this proxy.
        http::setCurrentProxy({});
        QVERIFY(target.needed());
        QVERIFY(outcome.quit);
        QCOMPARE(m_opener.starts.size(), size_t(1));
        const std::string log = proxy.log();
        // Both the version request under /NPcClient/ and the installer's path must appear in the
        // proxy's log.
        QVERIFY2(log.find("/NPcClient/") != std::string::npos, log.c_str());
        QVERIFY2(log.find(QUrl(QString::fromStdString(target.url)).path().toStdString()) != std::string::npos, log.c_str());
    }

    void aFailedDownloadOpensTheLoginWindow()
    {
        const update::UpdateTarget target = check("0.0.0.1");
        testing::AdminClient admin(m_server);
        Json::Value fault;
        fault["path"] = QUrl(QString::fromStdString(target.url)).path().toStdString();
        fault["status"] = 404;
        admin.post("/__admin/fault", fault);
        // Any installer left by an earlier slot is removed, so the absence checks below reflect
        // this download alone.
        QFile::remove(target.installerPath);
        const Outcome outcome = runWindow(target);
        QVERIFY(outcome.loginOpened);
        QVERIFY(!outcome.quit);
        QVERIFY(m_opener.starts.empty());
        QVERIFY(!QFileInfo::exists(target.installerPath));
        QVERIFY(!QFileInfo::exists(target.installerPath + ".part"));
        admin.remove("/__admin/fault");
    }
};

int main(int argc, char **argv)
{
    // A QApplication is needed because the update window is a widget. The skin and the controls
    // are registered before any window is built.
    QApplication app(argc, argv);
    ui::skin::install(app);
    controls::registerControls();
    UpdateTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "UpdateTest.moc"
