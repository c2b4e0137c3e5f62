/*
 * Gives each gtest suite one devserver shared by all of its tests, and gives each test a fresh
 * HTTP client connected to it. A derived suite calls startServer from SetUpTestSuite;
 * TearDownTestSuite drops the server, and its destructor stops the process. SetUp checks that a
 * port is known, builds the client and resets server state through /__admin/reset, so tests do not
 * see each other's changes. The helpers wrap client calls and turn replies into JSON, giving a
 * null Json::Value when there is no response or the body does not parse.
 */
#pragma once

#include "platform/base/Json.h"
#include "tests/devserver/DevServerProcess.h"
#include "tests/devserver/TestSigner.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

// A devserver shared by the tests of one suite, and small request helpers.
namespace kelo::testing {

class DevServerSuite : public ::testing::Test
{
protected:
    static void startServer(std::vector<std::string> args)
    {
        // Replacing the pointer destroys, and so stops, any server an earlier suite left behind.
        s_server = std::make_unique<DevServerProcess>(std::move(args));
        // FAIL only returns from this function. If start failed, the port is still 0, so the
        // assertion in SetUp then fails every test in the suite.
        if (!s_server->start())
            FAIL() << s_server->error();
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_server && s_server->port() > 0);
        m_client = std::make_unique<httplib::Client>(s_server->host(), s_server->port());
        // The 30-second read timeout leaves room for multi-megabyte downloads and injected delays.
        m_client->set_read_timeout(30, 0);
        ASSERT_EQ(post("/__admin/reset", "")->status, 200);
    }

    httplib::Result post(const std::string &path, const std::string &body,
                         const std::string &type = "application/x-www-form-urlencoded")
    {
        return m_client->Post(path, body, type);
    }
    httplib::Result get(const std::string &path, const httplib::Headers &headers = {})
    {
        return m_client->Get(path, headers);
    }
    httplib::Result adminPost(const std::string &path, const Json::Value &body)
    {
        return m_client->Post(path, json::write(body), "application/json");
    }
    // A signed sign-on call; the reply's JSON object (null when there is none).
    Json::Value signOn(const std::string &path, const std::string &params)
    {
        // signForm sorts the parameters, encodes them and appends the signature. Any reply other
        // than 200 gives a null value.
        const auto res = post("/sso/" + path, signForm(params));
        if (!res || res->status != 200)
            return Json::Value();
        return json::parseObject(res->body).value_or(Json::Value());
    }
    // A control's answer: {"ok": true, "done": text} with 200, or {"ok": false, "error": text} with 400.
    static void expectControlAnswer(const httplib::Result &res, bool ok, const std::string &text)
    {
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, ok ? 200 : 400);
        const Json::Value reply = json::parseObject(res->body).value_or(Json::Value());
        EXPECT_EQ(json::boolOf(reply, "ok"), ok) << res->body;
        EXPECT_EQ(json::textOf(reply, ok ? "done" : "error"), text) << res->body;
        EXPECT_FALSE(json::has(reply, ok ? "error" : "done")) << res->body;
    }
    Json::Value api(const std::string &pathAndQuery)
    {
        const auto res = post("/NPcClient/" + pathAndQuery, "");
        return res ? json::parseObject(res->body).value_or(Json::Value()) : Json::Value();
    }
    Json::Value adminJson(const std::string &path)
    {
        const auto res = get(path);
        // Unlike api, this accepts any JSON, including the arrays the admin lists return.
        return res ? json::parse(res->body).value_or(Json::Value()) : Json::Value();
    }
    std::string base() const { return s_server->baseUrl().substr(0, s_server->baseUrl().size() - 1); }

    // One variable shared by every suite derived from this class. Each suite's startServer
    // replaces it.
    inline static std::unique_ptr<DevServerProcess> s_server;
    std::unique_ptr<httplib::Client> m_client;
};

inline std::string statusOf(const Json::Value &reply)
{
    return json::textOf(reply, "status");
}

} // namespace kelo::testing
