#pragma once

#include <string>
#include <vector>

namespace kelo::testing {

// Runs the kelo-devserver executable of this build on a free port with a temporary state folder, for a test
// that needs the real service (and its broker). The server stops (SIGTERM) when the object goes away.
//
//   kelo::testing::DevServerProcess server;          // or ({"--no-broker"})
//   ASSERT_TRUE(server.start()) << server.error();
//   server.baseUrl();    // "http://127.0.0.1:PORT/"
//   server.brokerPort(); // 0 with --no-broker
//   server.deployFile(); // the client's kelo-deploy.ini written by the server
class DevServerProcess
{
public:
    explicit DevServerProcess(std::vector<std::string> extraArgs = {});
    ~DevServerProcess();
    DevServerProcess(const DevServerProcess &) = delete;
    DevServerProcess &operator=(const DevServerProcess &) = delete;

    bool start();
    void stop(); // SIGTERM, then waits; returns once the process has ended
    int exitCode() const { return m_exitCode; }

    std::string baseUrl() const { return m_baseUrl; }
    std::string host() const { return m_host; }
    int port() const { return m_port; }
    int brokerPort() const { return m_brokerPort; }
    std::string stateDir() const { return m_stateDir; }
    std::string deployFile() const { return m_stateDir + "/kelo-deploy.ini"; }
    std::string error() const { return m_error; }

    // The executable: $KELO_BINARY_DIR/devserver/kelo-devserver.
    static std::string executable();

private:
    std::vector<std::string> m_args;
    std::string m_stateDir;
    std::string m_baseUrl;
    std::string m_host;
    std::string m_error;
    int m_port = 0;
    int m_brokerPort = 0;
    int m_pid = -1;
    int m_exitCode = -1;
};

} // namespace kelo::testing
