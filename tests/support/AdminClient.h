#pragma once

#include "platform/base/Json.h"
#include "tests/devserver/DevServerProcess.h"

#include <httplib.h>

#include <string>

namespace kelo::testing {

// The devserver's test controls, for client tests: what the service received, faults, the QR phone, …
class AdminClient
{
public:
    explicit AdminClient(const DevServerProcess &server)
        : m_client(server.host(), server.port())
    {
        m_client.set_read_timeout(30, 0);
    }

    // POST a control with a JSON body; the reply's JSON (null when there is none).
    Json::Value post(const std::string &path, const Json::Value &body = Json::Value(Json::objectValue))
    {
        const auto res = m_client.Post(path, json::write(body), "application/json");
        return res ? json::parse(res->body).value_or(Json::Value()) : Json::Value();
    }
    bool remove(const std::string &path)
    {
        const auto res = m_client.Delete(path);
        return res && res->status == 200;
    }
    // The requests the service received under a path prefix: [{method, path, query, headers, body}].
    Json::Value requests(const std::string &pathPrefix)
    {
        const auto res = m_client.Get("/__admin/requests?path=" + pathPrefix);
        return res ? json::parse(res->body).value_or(Json::Value()) : Json::Value();
    }
    void reset() { post("/__admin/reset"); }

private:
    httplib::Client m_client;
};

} // namespace kelo::testing
