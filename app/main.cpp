// The client's process entry: the recorded-lesson hand-off, the start-up order, the version check, the first
// window, the event loop and the teardown.
#include "app/CUpdateKeloChat.h"
#include "app/ClientRuntime.h"
#include "app/DemoWalk.h"
#include "app/StartOptions.h"
#include "app/StartUp.h"
#include "app/UpdateCheck.h"
#include "chat/ChatWindows.h"
#include "controls/Controls.h"
#include "download/InstallSettings.h"
#include "learning/CMyClassWnd.h"
#include "learning/calendar/ClassReminderFeed.h"
#include "login/CLoginWnd_UI.h"
#include "login/SecretStore.h"
#include "main/CMainChatWin.h"
#include "main/CMessageShowWnd.h"
#include "main/CSystemSetWnd.h"
#include "main/CTrayIconWnd.h"
#include "main/ProxySettings.h"
#include "main/Sounds.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsLocks.h"
#include "platform/desktop/DesktopOpener.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/http/HttpTool.h"
#include "platform/ui/Skin.h"
#include "platform/ui/Translator.h"
#include "service/CUserManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

// The CPU time this thread has used so far, in milliseconds.
double threadCpuMs()
{
    timespec used {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return double(used.tv_sec) * 1e3 + double(used.tv_nsec) / 1e6;
}

// Writes one log line when a window is first shown, with the main thread's CPU time until then (the start-up
// benchmark reads these).
class ShownLogger : public QObject
{
public:
    ShownLogger(QWidget *window, QString what)
        : QObject(window)
        , m_what(std::move(what))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            KLOG_INFO << m_what << " window shown, main-thread cpu_ms:[" << int(threadCpuMs() + 0.5) << "]";
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    QString m_what;
};

// The windows of one run and how they hand over to each other.
class Client
{
public:
    Client(kelo::ISecretStore &secrets, kelo::runtime::ClientRuntime &runtime, kelo::ProcessHooks processHooks,
           bool startInTray)
        : m_secrets(secrets)
        , m_runtime(runtime)
        , m_processHooks(std::move(processHooks))
        , m_startInTray(startInTray)
    {
    }

    // Another start handed over to this client: whichever window is up comes forward.
    void bringForward()
    {
        QWidget *window = nullptr;
        if (m_main) {
            m_main->showFromTray();
            window = m_main;
        } else if (m_update) {
            window = m_update;
        } else if (m_login) {
            window = m_login;
        }
        if (!window)
            return;
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    }

    void openLoginWindow()
    {
        CLoginWnd_UI::Hooks hooks;
        hooks.createMainWindow = [this] { return createMainWindow(); };
        hooks.imRestored = [this] { imRestored(); };
        hooks.quit = [] { QCoreApplication::exit(0); };
        if (m_startInTray) {
            hooks.signedInAutomatically = [this](kelo::ui::SkinWindow *) {
                if (m_main)
                    m_main->hideToTray();
            };
        }
        m_login = new CLoginWnd_UI(std::move(hooks), &m_secrets);
        m_runtime.adoptWindow(m_login);
        m_login->setWindowTitle(QObject::tr("青禾直播课堂"));
        new ShownLogger(m_login, QStringLiteral("login"));
        m_login->showWindow();
        m_login->centerOverOwner();
    }

    void openUpdateWindow(const kelo::update::UpdateTarget &target)
    {
        CUpdateKeloChat::Hooks hooks;
        hooks.openLogin = [this] { openLoginWindow(); };
        hooks.quit = [] { QCoreApplication::exit(0); };
        m_update = new CUpdateKeloChat(target, std::move(hooks), kelo::DesktopOpener::desktop());
        m_update->setAttribute(Qt::WA_DeleteOnClose);
        m_runtime.adoptWindow(m_update);
        m_update->showWindow();
        m_update->centerOverOwner();
        m_update->startDownload();
    }

private:
    kelo::ui::SkinWindow *createMainWindow()
    {
        // The team chat: its windows hear the same hub; the team list opens conversations, and so do the
        // tray pop-up's entries.
        kelo::chat::ChatWindows::setImEvents(&m_runtime.imEvents());
        kelo::chat::ChatWindows::setWindowKeeper([this](QWidget *window) { m_runtime.adoptWindow(window); });
        m_main = new CMainChatWin(m_processHooks, m_runtime.imEvents());
        m_main->setChatOpener([](const kelo::UnreadSession &entry) {
            kelo::chat::ChatWindows::open(entry.sessionId, entry.sessionType == 1, entry.name);
        });
        QObject::connect(m_main, &CMainChatWin::quitting, [] { kelo::chat::ChatWindows::closeAll(); });
        m_runtime.adoptWindow(m_main);
        new ShownLogger(m_main, QStringLiteral("main"));
        m_main->setClassWindowOpener([this](int tab) { openClassWindow(tab); });
        // the class window belongs to the signed-in user: it ends with the main window
        const auto endClassWindow = [this] { delete m_classWindow.data(); };
        QObject::connect(m_main, &CMainChatWin::quitting, m_main, endClassWindow);
        QObject::connect(m_main, &QObject::destroyed, endClassWindow);
        followClassReminders();
        return m_main;
    }

    // The reminders before live courses are tray balloons; a click opens the course's day in the calendar.
    void followClassReminders()
    {
        using kelo::learning::ReminderCourse;
        auto *feed = new kelo::ClassReminderFeed(m_main);
        CTrayIconWnd *tray = m_main->tray();
        QObject::connect(feed, &kelo::ClassReminderFeed::remind, m_main, [tray](const ReminderCourse &course) {
            if (tray && tray->isShown())
                tray->showTaggedBalloon(QObject::tr("上课提醒"),
                                        kelo::ClassReminderFeed::reminderText(course, QDateTime::currentDateTime()),
                                        QVariant::fromValue(course));
        });
        if (tray)
            QObject::connect(tray, &CTrayIconWnd::balloonClicked, m_main, [this](const QVariant &tag) {
                if (tag.metaType() != QMetaType::fromType<ReminderCourse>())
                    return;
                openClassWindow(CMyClassWnd::Schedule);
                if (m_classWindow)
                    m_classWindow->showCourseDay(tag.value<ReminderCourse>().start.date());
            });
        feed->refresh();
    }

    // Created on first use, then only brought forward on the chosen tab.
    void openClassWindow(int tab)
    {
        if (!m_classWindow) {
            m_classWindow = new CMyClassWnd();
            m_runtime.adoptWindow(m_classWindow);
            new ShownLogger(m_classWindow, QStringLiteral("class"));
            m_classWindow->showWindow();
            m_classWindow->centerOverOwner();
        }
        m_classWindow->SelectTab(tab);
        if (m_classWindow->isMinimized())
            m_classWindow->showNormal();
        m_classWindow->show();
        m_classWindow->raise();
        m_classWindow->activateWindow();
    }

    void imRestored()
    {
        kelo::Sounds::play(kelo::Sounds::Sound::Online);
        if (m_main && m_main->tray())
            m_main->tray()->showBalloon(QObject::tr("恢复通讯"), false);
    }

    kelo::ISecretStore &m_secrets;
    kelo::runtime::ClientRuntime &m_runtime;
    kelo::ProcessHooks m_processHooks;
    bool m_startInTray = false;
    QPointer<CLoginWnd_UI> m_login;
    QPointer<CMainChatWin> m_main;
    QPointer<CMyClassWnd> m_classWindow;
    QPointer<CUpdateKeloChat> m_update;
};

// The hooks of the main window; a restart first lets the new copy become the running client.
kelo::ProcessHooks processHooks(const kelo::StartOptions &options, kelo::SingleInstance &instance)
{
    kelo::ProcessHooks hooks = kelo::ProcessHooks::application(options.restartArguments(),
                                                               kelo::DesktopOpener::desktop());
    hooks.startNewInstance = [&instance, start = std::move(hooks.startNewInstance)] {
        instance.release();
        start();
    };
    return hooks;
}

int run(QApplication &app, const kelo::StartOptions &options)
{
    // the restart after a crash replaces the crashed client, whose socket may still be there
    kelo::SingleInstance instance(kelo::SingleInstance::defaultSocketPath());
    if ((options.afterCrash ? instance.takeOver() : instance.claim()) == kelo::SingleInstance::Claim::HandedOver)
        return 0;
    kelo::runtime::initLogging();
    // The HTTP tool's worker loads libcurl (platform/http/Curl.h): started now, that runs beside this thread's
    // preparations and is done when the version check sends its request.
    kelo::http::HttpTool::instance();
    if (const int locks = kelo::removeAbandonedSettingsLocks())
        KLOG_INFO << "empty settings lock files removed:[" << locks << "]";
    if (const int copies = kelo::removeAbandonedSettingsTemporaries())
        KLOG_INFO << "unfinished settings copies removed:[" << copies << "]";
    if (!options.ignored.isEmpty())
        KLOG_INFO << "arguments ignored:[" << options.ignored.join(QLatin1Char(' ')) << "]";
    kelo::runtime::ClientRuntime runtime(QCoreApplication::applicationFilePath(), options.afterCrash,
                                         options.restartArguments());
    kelo::emptyUpdateBox(kelo::Paths::updateBoxDir());
    kelo::DesktopSecretStore secrets;
    kelo::ProxySettings proxy(secrets); // before the first connection, the version check
    proxy.load();
    CSystemSetWnd::setProxySettings(&proxy);
    const kelo::update::PendingVersionCheck versionCheck = kelo::update::startStartupVersionCheck(
        kelo::CUserManager::localVersion().toStdString(), kelo::Paths::updateBoxDir());
    kelo::ui::skin::install(app);
    kelo::ui::skin::applyChoice(kelo::ui::skin::choiceFromName(kelo::InstallSettings::instance().colorScheme()));
    kelo::ui::installTranslator(app, options.language);
    kelo::controls::registerControls();
    kelo::chat::ChatWindows::registerControls();

    Client client(secrets, runtime, processHooks(options, instance), options.autostart);
    QObject::connect(&instance, &kelo::SingleInstance::raiseRequested, [&client] { client.bringForward(); });
    QElapsedTimer waited;
    waited.start();
    const kelo::update::UpdateTarget target = versionCheck.wait();
    KLOG_INFO << "version check waited for:[" << waited.elapsed() << "] ms"; // time lost before the first window
    if (target.needed())
        client.openUpdateWindow(target);
    else
        client.openLoginWindow();

    std::unique_ptr<kelo::DemoWalk> demo;
    if (!options.demoWalkDir.isEmpty()) {
        demo = std::make_unique<kelo::DemoWalk>(options.demoWalkDir);
        demo->start();
    }
    const int code = app.exec();
    const bool walked = bool(demo);
    demo.reset();
    runtime.teardown();
    return walked ? code : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    ::umask(S_IRWXG | S_IRWXO); // every file and folder the client writes is the user's alone
    if (kelo::handOffRecordedLesson(argc, argv))
        return 0;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // answered before any window system is needed
    const kelo::StartOptions options = kelo::StartOptions::parse(arguments);
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(options.error), qPrintable(kelo::StartOptions::usage()));
        return 2;
    }
    if (options.help) {
        std::printf("%s", qPrintable(kelo::StartOptions::usage()));
        return 0;
    }
    if (options.version) {
        std::printf("kelo %s\n", qPrintable(kelo::CUserManager::localVersion()));
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false); // the login window hides while the main window runs
    const kelo::ui::skin::BackgroundPreparation preparation;
    const QString deployProblem = kelo::runtime::loadDeploySettings(options.deployFile);
    if (!deployProblem.isEmpty()) {
        std::fprintf(stderr, "kelo: %s\n", qPrintable(deployProblem));
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) // nobody could answer the box
            QMessageBox::critical(nullptr, QObject::tr("青禾直播课堂"), deployProblem);
        return 2;
    }
    return run(app, options);
}
