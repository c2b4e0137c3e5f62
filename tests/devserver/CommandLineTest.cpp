// What a newcomer and the other tests rely on: --help tells the accounts and controls; SIGTERM stops the
// server and its broker cleanly; a bad option is refused.
#include "tests/devserver/DevServerProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <memory>

namespace {

std::pair<std::string, int> run(const std::string &args)
{
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen((kelo::testing::DevServerProcess::executable() + " " + args + " 2>&1").c_str(), "r"),
                                                  &pclose);
    std::string out;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe.release());
    return {out, WEXITSTATUS(status)};
}

} // namespace

TEST(CommandLine, HelpNamesAccountsOptionsAndControls)
{
    const auto [out, code] = run("--help");
    EXPECT_EQ(code, 0);
    for (const char *text : {"--client-deploy", "--no-broker", "--broker-port", "13800000001", "kelo123", "/__admin/fault",
                             "/__admin/qr/", "kelo-devserver listening on"})
        EXPECT_NE(out.find(text), std::string::npos) << text;
    EXPECT_EQ(run("--port nonsense").second, 2);
    EXPECT_EQ(run("--what").second, 2);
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
