#include "app/ClientRuntime.h"

#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/desktop/CrashHandler.h"
#include "platform/im/ImClient.h"
#include "platform/replay/VodDownload.h"

#include <QFileInfo>

#include <curl/curl.h>

#include <csignal>

namespace kelo::runtime {

bool loadDeploySettings(const QString &namedFile)
{
    if (!namedFile.isEmpty()) {
        if (!QFileInfo::exists(namedFile))
            return false;
        DeploySettings::setCurrent(DeploySettings::fromFile(namedFile));
        return true;
    }
    const QString installed = Paths::defaultDeployFile();
    if (QFileInfo::exists(installed))
        DeploySettings::setCurrent(DeploySettings::fromFile(installed));
    return true;
}

void initLogging()
{
    log::init(log::readConfig(Paths::logConfFile(), Paths::defaultLogDir()));
}

void initLibraries(const QString &executable, bool startedAfterCrash, const QStringList &restartArguments)
{
    InitVodDownloadEnv();
    curl_global_init(CURL_GLOBAL_ALL);
    std::signal(SIGPIPE, SIG_IGN);
    CrashHandler::install({Paths::dumpDir(), executable, startedAfterCrash, restartArguments});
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
