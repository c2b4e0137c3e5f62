#include "app/ClientRuntime.h"

#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/desktop/CrashHandler.h"
#include "platform/im/ImClient.h"
#include "platform/replay/VodDownload.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <curl/curl.h>

#include <csignal>

namespace kelo::runtime {

QString loadDeploySettings(const QString &namedFile)
{
    QString file = namedFile;
    if (file.isEmpty()) {
        file = Paths::defaultDeployFile();
        if (!QFileInfo::exists(file))
            return {}; // not installed: the built-in hosts
    } else if (!QFileInfo::exists(file)) {
        return QCoreApplication::translate("DeploySettings", "The deployment file %1 does not exist.").arg(file);
    }
    QString problem = DeploySettings::problemWith(file);
    if (problem.isEmpty())
        DeploySettings::setCurrent(DeploySettings::fromFile(file));
    return problem;
}

void initLogging()
{
    Paths::makeOwnDirsPrivate();
    log::init(log::readConfig(Paths::logConfFile(), Paths::defaultLogDir()));
}

void initLibraries(const QString &executable, bool startedAfterCrash)
{
    InitVodDownloadEnv();
    curl_global_init(CURL_GLOBAL_ALL);
    std::signal(SIGPIPE, SIG_IGN);
    CrashHandler::install({Paths::dumpDir(), executable, startedAfterCrash});
    if (!im::ImClient::instance().init("KeloDataApp"))
        KLOG_ERROR << "IM client initialisation failed";
}

void teardown()
{
    im::ImClient::instance().cleanup();
    curl_global_cleanup();
    ClearVodDownloadEnv();
    log::shutdown();
}

} // namespace kelo::runtime
