/*
 * Deployment settings and logging are set up before any ClientRuntime exists. ClientRuntime owns
 * the start of the process-wide services and their single ordered end. Adopted windows are held as
 * QPointer, so a window already deleted elsewhere is skipped at teardown. m_done makes teardown
 * run once, whether it is called explicitly or from the destructor.
 */
#include "app/ClientRuntime.h"

#include "download/CDownManager.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/desktop/CrashHandler.h"
#include "platform/im/ImClient.h"
#include "platform/im/ImEventHub.h"
#include "platform/replay/VodDownload.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>

namespace kelo::runtime {

QString loadDeploySettings(const QString &namedFile)
{
    QString file = namedFile;
    // With no name given, a missing default file is no error. It returns empty and leaves the
    // current settings untouched.
    if (file.isEmpty()) {
        file = Paths::defaultDeployFile();
        if (!QFileInfo::exists(file))
            return {}; // not installed: the built-in hosts
    } else if (!QFileInfo::exists(file)) {
        return QCoreApplication::translate("DeploySettings", "部署文件 %1 不存在。").arg(file);
    }
    QString problem = DeploySettings::problemWith(file);
    // Settings are replaced only when problemWith finds nothing, so a refused file leaves the
    // previous settings in force.
    if (problem.isEmpty())
        DeploySettings::setCurrent(DeploySettings::fromFile(file));
    return problem;
}

void initLogging()
{
    Paths::makeOwnDirsPrivate();
    log::init(log::readConfig(Paths::logConfFile(), Paths::defaultLogDir()));
}

ClientRuntime::ClientRuntime(const QString &executable, bool startedAfterCrash, const QStringList &restartArguments)
{
    InitVodDownloadEnv();
    // With SIGPIPE ignored, a write to a closed pipe or socket returns an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    CrashHandler::install({Paths::dumpDir(), executable, startedAfterCrash, restartArguments});
    CDownManager::FollowInstallSettings(); // transfers at once and the speed limit, as the settings say
    // A failed init is only logged. The event hub is still built on the client.
    if (!im::ImClient::instance().init("KeloDataApp"))
        KLOG_ERROR << "IM client initialisation failed";
    m_imEvents = std::make_unique<im::ImEventHub>(im::ImClient::instance());
}

ClientRuntime::~ClientRuntime() { teardown(); }

void ClientRuntime::adoptWindow(QWidget *window)
{
    m_windows.emplace_back(window);
}

void ClientRuntime::teardown()
{
    if (m_done)
        return;
    m_done = true;
    // std::exchange empties m_windows before the loop. Deleting the null data of a window already
    // gone does nothing.
    for (const QPointer<QWidget> &window : std::exchange(m_windows, {}))
        delete window.data();
    // Deferred deletions of the windows' children run now, while the hub and the log still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KLOG_INFO << "windows closed";
    m_imEvents.reset();
    KLOG_INFO << "IM event hub removed";
    CDownManager::instance().Shutdown();
    KLOG_INFO << "downloads shut down";
    ClearVodDownloadEnv();
    KLOG_INFO << "replay engine ended";
    im::ImClient::instance().cleanup();
    KLOG_INFO << "IM client ended";
    // Written before shutdown, because nothing can be logged after it.
    KLOG_INFO << "log shut down";
    log::shutdown();
}

} // namespace kelo::runtime
