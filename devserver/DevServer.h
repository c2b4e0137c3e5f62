#pragma once

#include "devserver/Context.h"
#include "devserver/Router.h"

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace kelo::devserver {

// The reference service: one HTTP port on which every host of the deployment is a path prefix, plus its
// own IM broker. `start` binds, generates the demo data and files, starts the broker and serves on a thread
// of its own until `stop`.
class DevServer
{
public:
    explicit DevServer(ServerOptions options);
    ~DevServer();
    DevServer(const DevServer &) = delete;
    DevServer &operator=(const DevServer &) = delete;

    bool start(std::string *error);
    void stop();

    int port() const { return m_port; }
    std::string baseUrl() const { return m_ctx.base + "/"; }
    int brokerPort() const; // 0 without a broker
    double demoDataMilliseconds() const { return m_demoMs; }
    Context &context() { return m_ctx; }

    // Writes the client's "kelo-deploy.ini" pointing at this server.
    bool writeClientDeploy(const std::string &path, std::string *error) const;

private:
    void handle(const httplib::Request &req, httplib::Response &res);
    bool prepareState(std::string *error);
    bool startIm(std::string *error);
    void loadDemoData();

    Context m_ctx;
    Router m_router;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    int m_port = 0;
    double m_demoMs = 0;
};

} // namespace kelo::devserver
