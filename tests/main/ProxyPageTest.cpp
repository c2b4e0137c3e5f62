// The proxy page of the settings window and what it applies: the connection's proxy at once, the settings
// store without the password, the secret store with it, and the same state after a restart. Also the window's
// colour scheme switch, which recolours every open window at once.
#include "controls/Controls.h"
#include "download/InstallSettings.h"
#include "main/CAboutWnd.h"
#include "main/CSystemSetWnd.h"
#include "main/ProxySettings.h"
#include "platform/base/Paths.h"
#include "platform/http/Proxy.h"
#include "platform/ui/Skin.h"
#include "tests/login/FakeSecretStore.h"
#include "tests/support/ClientHome.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace kelo;

// One fake secret store is shared by all slots and emptied before each one.
class ProxyPageTest : public QObject
{
    Q_OBJECT
    FakeSecretStore m_secrets;

    static QString registryText()
    {
        // Reads the stored settings file as text, or gives an empty string when it does not exist.
        QFile file(Paths::configDir() + "registry.conf");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The settings window showing `settings` on its proxy page.
    static CSystemSetWnd *openWindow(ProxySettings &settings)
    {
        // The settings are handed over before the window is built, so it shows that object's
        // state. Each test resets the pointer to nullptr because the object is local to the test.
        CSystemSetWnd::setProxySettings(&settings);
        auto *window = new CSystemSetWnd;
        window->showWindow();
        return window;
    }

private slots:
    // Runs before every slot: an empty home folder, no secrets and no applied proxy, so the tests
    // do not depend on one another.
    void init()
    {
        kelo::testing::emptyTestHome();
        m_secrets.entries.clear();
        http::setCurrentProxy({});
    }

    void noSectionIsCutByTheWindowsEdge()
    {
        ProxySettings settings(m_secrets);
        auto *window = openWindow(settings);
        for (QWidget *field : window->findChildren<QWidget *>()) {
            // Hidden fields and separate windows are skipped, since they are not laid out inside
            // their parent.
            if (!field->isVisibleTo(window) || field->isWindow())
                continue;
            // A field taller than the row that holds it is drawn with its lower edge cut off.
            QVERIFY2(field->parentWidget()->rect().contains(field->geometry()), qPrintable(field->objectName()));
        }
        window->close();
    }

    void aManualProxyIsAppliedStoredAndLoadedAgain()
    {
        ProxySettings settings(m_secrets);
        settings.load();
        CSystemSetWnd *window = openWindow(settings);
        auto *mode = window->find<QComboBox>("combo_proxy");
        auto *host = window->find<QLineEdit>("edit_proxy_host");
        QCOMPARE(mode->currentIndex(), 0); // the system's proxy until one is chosen
        // a screen reader names each field by the label before it
        for (const char *field : {"combo_proxy", "edit_proxy_host", "edit_proxy_port", "edit_proxy_user", "edit_proxy_pwd"})
            QVERIFY2(!QAccessible::queryAccessibleInterface(window->find<QWidget>(field))->text(QAccessible::Name).isEmpty(), field);
        // In system mode the host and the other manual fields are disabled.
        QVERIFY(!host->isEnabled());

        // Combo indices: 0 is system, 1 is none, 2 is HTTP and 3 is SOCKS5.
        mode->setCurrentIndex(3); // SOCKS5
        QVERIFY(host->isEnabled());
        QTest::keyClicks(host, "proxy.lan");
        QTest::keyClicks(window->find<QLineEdit>("edit_proxy_port"), "1080");
        QTest::keyClicks(window->find<QLineEdit>("edit_proxy_user"), "student");
        QTest::keyClicks(window->find<QLineEdit>("edit_proxy_pwd"), "pa55word");
        QTest::mouseClick(window->find<QPushButton>("btn_proxy_apply"), Qt::LeftButton);
        QCOMPARE(window->find<QLabel>("lab_proxy_tip")->text(), QString::fromUtf8("代理设置已生效"));

        const http::Proxy applied = http::currentProxy();
        QCOMPARE(int(applied.mode), int(http::Proxy::Mode::Manual));
        QCOMPARE(int(applied.kind), int(http::Proxy::Kind::Socks5));
        QCOMPARE(applied.host, std::string("proxy.lan"));
        QCOMPARE(applied.port, 1080);
        QCOMPARE(applied.user, std::string("student"));
        QCOMPARE(applied.password, std::string("pa55word"));
        // QTRY polls, so the password may reach the secret store after the click returns.
        QTRY_COMPARE(m_secrets.entries.value(ProxySettings::passwordKey()), QString("pa55word"));
        QVERIFY(registryText().contains("proxy.lan"));
        QVERIFY2(!registryText().contains("pa55word"), "the password is in the secret store only");
        window->close();

        // the next start: the stored proxy, and its password once the store answers
        http::setCurrentProxy({});
        ProxySettings restarted(m_secrets);
        QSignalSpy appliedSpy(&restarted, &ProxySettings::applied);
        // load() applies the host at once. The password follows when the secret store answers,
        // hence the polling check.
        restarted.load();
        QCOMPARE(http::currentProxy().host, std::string("proxy.lan"));
        QTRY_COMPARE(http::currentProxy().password, std::string("pa55word"));
        CSystemSetWnd *again = openWindow(restarted);
        QCOMPARE(again->find<QComboBox>("combo_proxy")->currentIndex(), 3);
        QCOMPARE(again->find<QLineEdit>("edit_proxy_host")->text(), QString("proxy.lan"));
        QCOMPARE(again->find<QLineEdit>("edit_proxy_port")->text(), QString("1080"));

        // back to no proxy: applied, and the password leaves the secret store
        again->find<QComboBox>("combo_proxy")->setCurrentIndex(1);
        QTest::mouseClick(again->find<QPushButton>("btn_proxy_apply"), Qt::LeftButton);
        QCOMPARE(int(http::currentProxy().mode), int(http::Proxy::Mode::None));
        QTRY_VERIFY(!m_secrets.entries.contains(ProxySettings::passwordKey()));
        // The stored setting changes along with the applied proxy.
        QCOMPARE(int(InstallSettings::instance().proxy().mode), int(http::Proxy::Mode::None));
        again->close();
        CSystemSetWnd::setProxySettings(nullptr);
    }

    void aManualProxyWithoutServerIsNotApplied()
    {
        ProxySettings settings(m_secrets);
        settings.load();
        CSystemSetWnd *window = openWindow(settings);
        // HTTP with only a port is refused. The tip asks for both, and neither the applied nor the
        // stored proxy leaves system mode.
        window->find<QComboBox>("combo_proxy")->setCurrentIndex(2); // HTTP
        QTest::keyClicks(window->find<QLineEdit>("edit_proxy_port"), "8080");
        QTest::mouseClick(window->find<QPushButton>("btn_proxy_apply"), Qt::LeftButton);
        QCOMPARE(window->find<QLabel>("lab_proxy_tip")->text(), QString::fromUtf8("请填写代理服务器和端口"));
        QCOMPARE(int(http::currentProxy().mode), int(http::Proxy::Mode::System));
        QCOMPARE(int(InstallSettings::instance().proxy().mode), int(http::Proxy::Mode::System));
        window->close();
        CSystemSetWnd::setProxySettings(nullptr);
    }

    void theColourSchemeIsStoredAndRecoloursEveryOpenWindowAtOnce()
    {
        ProxySettings settings(m_secrets);
        settings.load();
        CSystemSetWnd *window = openWindow(settings);
        auto *about = new CAboutWnd;
        about->showWindow();
        QVERIFY(window->find<QRadioButton>("opt_scheme_system")->isChecked());
        const auto textOf = [](QWidget *label) { return label->palette().color(QPalette::WindowText); };
        auto *version = about->find<QLabel>("lab_version");
        auto *title = window->find<QLabel>("lab_scheme");

        using ui::skin::Scheme;
        for (const Scheme scheme : {Scheme::Dark, Scheme::Light}) {
            const QString name = scheme == Scheme::Dark ? "dark" : "light";
            // Each click must store the scheme's name, switch the scheme and recolour labels in
            // both open windows at once. Only dark gives the application palette the dark base
            // colour.
            QTest::mouseClick(window->find<QRadioButton>("opt_scheme_" + name), Qt::LeftButton, {}, QPoint(4, 4));
            QCOMPARE(InstallSettings::instance().colorScheme(), name);
            QCOMPARE(ui::skin::scheme(), scheme);
            QCOMPARE(textOf(version), ui::skin::role(u"text", scheme));
            QCOMPARE(textOf(title), ui::skin::role(u"text", scheme));
            QCOMPARE(QApplication::palette().color(QPalette::Window) == ui::skin::role(u"base", Scheme::Dark),
                     scheme == Scheme::Dark);
        }
        // Ending on dark lets the reopened window prove the choice was stored.
        QTest::mouseClick(window->find<QRadioButton>("opt_scheme_dark"), Qt::LeftButton, {}, QPoint(4, 4));
        window->close();
        about->close();
        CSystemSetWnd *again = openWindow(settings);
        QVERIFY(again->find<QRadioButton>("opt_scheme_dark")->isChecked());
        again->close();
        // Puts the light scheme back so no state outlives the test.
        ui::skin::applyScheme(Scheme::Light);
        CSystemSetWnd::setProxySettings(nullptr);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // As in the other test program, the skin and controls are installed before any window exists.
    ui::skin::install(app);
    controls::registerControls();
    ProxyPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ProxyPageTest.moc"
