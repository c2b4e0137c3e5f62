/*
 * Starts the devserver from the command line, prints where it listens and blocks until SIGTERM or
 * SIGINT, then stops it.
 */
#include "devserver/DevServer.h"
#include "devserver/Options.h"
#include "platform/base/Log.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <iostream>

using namespace kelo::devserver;

namespace {

void startLog(const std::string &stateDir)
{
    kelo::log::Config config;
    config.maxSeverity = int(kelo::log::Severity::Info);
    config.folder = QString::fromStdString(stateDir + "/log/");
    kelo::log::init(config);
}

} // namespace

int main(int argc, char **argv)
{
    const CommandLine cl = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (cl.help) {
        std::cout << helpText();
        return 0;
    }
    if (!cl.error.empty()) {
        std::cerr << "kelo-devserver: " << cl.error << "\n" << helpText();
        // Exit code 2 is for a bad command line; 1 is for a server that cannot start or cannot
        // write the client deployment.
        return 2;
    }
    QCoreApplication app(argc, argv); // QSettings and the picture writer want an application object
    // SIGTERM and SIGINT are taken by sigwait below, on this thread only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // The signals are blocked before the server starts, so every thread it creates inherits the
    // mask and the signals stay pending for sigwait instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a closed socket then fails with an error instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    startLog(cl.server.stateDir);
    DevServer server(cl.server);
    std::string error;
    if (!server.start(&error)) {
        std::cerr << "kelo-devserver: " << error << "\n";
        return 1;
    }
    if (!cl.clientDeploy.empty() && !server.writeClientDeploy(cl.clientDeploy, &error)) {
        std::cerr << "kelo-devserver: " << error << "\n";
        return 1;
    }
    // A brokerPort of 0 is printed as "none".
    const std::string broker = server.brokerPort() ? "mqtt://" + cl.server.host + ":" + std::to_string(server.brokerPort())
                                                   : std::string("none");
    std::cout << "kelo-devserver listening on " << server.baseUrl() << " broker " << broker << std::endl;
    std::cerr << "demo data generated in " << server.demoDataMilliseconds() << " ms; state in " << cl.server.stateDir
              << std::endl;
    int received = 0;
    sigwait(&stopSignals, &received);
    KLOG_INFO << "signal " << received << ": stopping";
    // The server stops before the log shuts down, so its last messages are still written.
    server.stop();
    kelo::log::shutdown();
    return 0;
}
