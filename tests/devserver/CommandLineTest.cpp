// What a newcomer and the other tests rely on: --help tells the accounts and controls; SIGTERM stops the
// server and its broker cleanly; a bad option is refused.
#include "tests/devserver/DevServerProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QProcess>
#include <QStringList>

#include <string>
#include <utility>

namespace {

// Runs the executable with an argument list (no shell); its output (both streams) and exit code.
std::pair<std::string, int> run(const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(kelo::testing::DevServerProcess::executable()), args);
    if (!process.waitForFinished(30000))
        return {{}, -1};
    return {process.readAll().toStdString(), process.exitCode()};
}

} // namespace

TEST(CommandLine, HelpNamesAccountsOptionsAndControls)
{
    const auto [out, code] = run({"--help"});
    EXPECT_EQ(code, 0);
    for (const char *text : {"--client-deploy", "--no-broker", "--broker-port", "13800000001", "kelo123", "/__admin/fault",
                             "/__admin/qr/", "kelo-devserver listening on"})
        EXPECT_NE(out.find(text), std::string::npos) << text;
    EXPECT_EQ(run({"--port", "nonsense"}).second, 2);
    EXPECT_EQ(run({"--what"}).second, 2);
}

TEST(CommandLine, SigtermStopsServerAndBroker)
{
    kelo::testing::DevServerProcess server;
    ASSERT_TRUE(server.start()) << server.error();
    ASSERT_GT(server.brokerPort(), 0);
    httplib::Client client(server.host(), server.port());
    ASSERT_EQ(client.Get("/NPcClient/getServerVersion")->status, 200);
    server.stop();
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_FALSE(client.Get("/NPcClient/getServerVersion"));
    httplib::Client broker(server.host(), server.brokerPort());
    broker.set_connection_timeout(1, 0);
    EXPECT_FALSE(broker.Get("/")); // nothing listens on the broker's port any more
}
