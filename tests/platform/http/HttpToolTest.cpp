#include "platform/http/HttpTool.h"
#include "tests/platform/http/TestServers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <atomic>
#include <memory>
#include <optional>

using namespace kelo::http;
using kelo::testing::LocalServer;
using kelo::testing::RawServer;
using kelo::testing::Waiter;
using kelo::testing::fetch;

namespace {

struct MethodCase
{
    const char *name;
    std::string body;
    bool forcePost;
    const char *requestLine;
};

class HttpToolMethod : public ::testing::TestWithParam<MethodCase>
{
};

} // namespace

TEST_P(HttpToolMethod, SendsMethodBodyAndHeadersInOrder)
{
    const MethodCase &c = GetParam();
    RawServer server;
    HttpTool tool;
    HttpRequest request(server.url("/NPcClient/getConfig?a=1&b=2"), c.body, {});
    request.forcePost = c.forcePost;
    request.addHeader("Content-Type", "application/x-www-form-urlencoded")
        .addHeader("Methord", "get")
        .addHeader("charset", "utf-8");

    const auto reply = fetch(tool, request);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->succeeded());
    EXPECT_EQ(reply->body, "ok");

    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    const std::string head = received[0].head + "\r\n";
    EXPECT_EQ(head.substr(0, head.find("\r\n")),
              std::string(c.requestLine) + " /NPcClient/getConfig?a=1&b=2 HTTP/1.1");
    const size_t type = head.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n");
    const size_t methord = head.find("\r\nMethord: get\r\n");
    const size_t charset = head.find("\r\ncharset: utf-8\r\n");
    ASSERT_NE(type, std::string::npos);
    ASSERT_NE(methord, std::string::npos);
    ASSERT_NE(charset, std::string::npos);
    EXPECT_LT(type, methord);
    EXPECT_LT(methord, charset);
    EXPECT_EQ(head.find("Expect:"), std::string::npos);
    EXPECT_EQ(received[0].body, c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, HttpToolMethod,
    ::testing::Values(MethodCase {"GetWhenBodyEmpty", "", false, "GET"},
                      MethodCase {"ForcedPostWithoutBody", "", true, "POST"},
                      MethodCase {"PostBecauseOfBody", "ticket=T%2B1&x=\xE4\xB8\xAD\x01", false, "POST"},
                      MethodCase {"ForcedPostWithBody", std::string("a\0b", 3), true, "POST"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HttpTool, StatusOtherThan200IsReportedButNotSucceeded)
{
    LocalServer server;
    server.server.Post("/fail", [](const httplib::Request &, httplib::Response &res) {
        res.status = 500;
        res.set_content(R"({"success":200,"result":{}})", "application/json");
    });
    server.start();
    HttpTool tool;
    HttpRequest request(server.url("/fail"), "", {});
    request.forcePost = true;

    const auto reply = fetch(tool, request);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ret);
    EXPECT_EQ(reply->status, 500);
    EXPECT_EQ(reply->body, R"({"success":200,"result":{}})");
    EXPECT_FALSE(reply->succeeded());
}

TEST(HttpTool, EmptyBodyWith200IsNotSucceeded)
{
    LocalServer server;
    server.server.Get("/empty", [](const httplib::Request &, httplib::Response &res) { res.status = 200; });
    server.start();
    HttpTool tool;
    const auto reply = fetch(tool, HttpRequest(server.url("/empty"), "", {}));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ret);
    EXPECT_EQ(reply->status, 200);
    EXPECT_FALSE(reply->succeeded());
}

TEST(HttpTool, TimeOutEndsTheRequestAsFailed)
{
    LocalServer server;
    server.server.Get("/slow", [](const httplib::Request &, httplib::Response &res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content("late", "text/plain");
    });
    server.start();
    HttpTool tool;
    HttpRequest request(server.url("/slow"), "", {});
    request.timeoutMs = 200;
    const auto started = std::chrono::steady_clock::now();

    const auto reply = fetch(tool, request);
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->ret);
    EXPECT_TRUE(reply->body.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));
}

TEST(HttpTool, OnlyHttpAndHttpsAreFollowed)
{
    LocalServer server;
    server.server.Get("/to-file", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("file:///etc/hostname");
    });
    server.server.Get("/to-ok", [&](const httplib::Request &, httplib::Response &res) {
        res.set_redirect(server.url("/ok"));
    });
    server.server.Get("/ok", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("fine", "text/plain");
    });
    server.start();
    HttpTool tool;

    const auto file = fetch(tool, HttpRequest("file:///etc/hostname", "", {}));
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->ret);
    EXPECT_TRUE(file->body.empty());

    const auto redirectedToFile = fetch(tool, HttpRequest(server.url("/to-file"), "", {}));
    ASSERT_TRUE(redirectedToFile);
    EXPECT_FALSE(redirectedToFile->ret);

    const auto redirected = fetch(tool, HttpRequest(server.url("/to-ok"), "", {}));
    ASSERT_TRUE(redirected);
    EXPECT_TRUE(redirected->succeeded());
    EXPECT_EQ(redirected->body, "fine");
}

TEST(HttpTool, RefusedConnectionCompletesAsFailed)
{
    std::string url;
    {
        RawServer closed;
        url = closed.url("/");
    }
    HttpTool tool;
    const auto reply = fetch(tool, HttpRequest(url, "", {}));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->ret);
    EXPECT_EQ(reply->status, 0);
}

// A server whose "/held" answers only when the test lets it; "/free" answers at once.
class HeldServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.server.Get("/held", [this](const httplib::Request &, httplib::Response &res) {
            arrived.notify();
            std::lock_guard wait(gate);
            res.set_content("held", "text/plain");
        });
        server.server.Get("/free", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("free", "text/plain");
        });
        server.start();
    }
    void TearDown() override { release(); }
    void release()
    {
        if (hold.owns_lock())
            hold.unlock();
    }

    std::mutex gate;
    std::unique_lock<std::mutex> hold {gate};
    Waiter arrived;
    LocalServer server;
};

TEST_F(HeldServer, CancelledRequestNeverCompletes)
{
    std::atomic<int> cancelledCompletions = 0;
    {
        HttpTool tool;
        const RequestId queued = tool.start(
            HttpRequest(server.url("/free"), "", [&](const HttpReply &) { ++cancelledCompletions; }));
        EXPECT_TRUE(tool.cancel(queued)); // possibly before the worker took it
        const RequestId running = tool.start(
            HttpRequest(server.url("/held"), "", [&](const HttpReply &) { ++cancelledCompletions; }));
        ASSERT_TRUE(arrived.waitFor(1));
        EXPECT_TRUE(tool.cancel(running));
        EXPECT_FALSE(tool.cancel(running));
        release();

        const auto after = fetch(tool, HttpRequest(server.url("/free"), "", {}));
        ASSERT_TRUE(after);
        EXPECT_EQ(after->body, "free");
        EXPECT_FALSE(tool.cancel(12345));
    } // the tool's end would complete whatever is still live
    EXPECT_EQ(cancelledCompletions, 0);
}

TEST_F(HeldServer, RunningRequestsCompleteAsFailedWhenTheToolEnds)
{
    std::vector<HttpReply> replies;
    {
        HttpTool tool;
        tool.start(HttpRequest(server.url("/held"), "", [&](const HttpReply &r) { replies.push_back(r); }));
        ASSERT_TRUE(arrived.waitFor(1));
    }
    release();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(replies[0].ret);
}

TEST(HttpTool, TwoHundredParallelRequestsCompleteExactlyOnceOnTheWorker)
{
    constexpr int kCount = 200;
    LocalServer server(kCount);
    server.server.Get("/echo", [](const httplib::Request &req, httplib::Response &res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        res.set_content("n=" + req.get_param_value("n"), "text/plain");
    });
    server.start();

    std::array<std::atomic<int>, kCount> calls {};
    std::array<std::string, kCount> bodies;
    std::atomic<int> onCaller = 0;
    const auto caller = std::this_thread::get_id();
    Waiter waiter;
    {
        HttpTool tool;
        for (int i = 0; i < kCount; ++i) {
            tool.start(
                HttpRequest(server.url("/echo?n=" + std::to_string(i)), "", [&, i](const HttpReply &r) {
                    if (std::this_thread::get_id() == caller)
                        ++onCaller;
                    bodies[size_t(i)] = r.succeeded() ? r.body : "failed";
                    ++calls[size_t(i)];
                    waiter.notify();
                }));
        }
        ASSERT_TRUE(waiter.waitFor(kCount, std::chrono::seconds(60)));
    }
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(calls[size_t(i)], 1) << i;
        EXPECT_EQ(bodies[size_t(i)], "n=" + std::to_string(i));
    }
    EXPECT_EQ(onCaller, 0);
}

TEST(HttpTool, ProgressReportsTheBytesReceived)
{
    const std::string payload(200000, 'x');
    LocalServer server;
    server.server.Get("/big", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(payload, "application/octet-stream");
    });
    server.start();
    HttpTool tool;
    std::mutex mutex;
    std::int64_t last = 0;
    std::int64_t total = 0;
    HttpRequest request(server.url("/big"), "", {});
    request.progress = [&](std::int64_t received, std::int64_t expected) {
        std::lock_guard lock(mutex);
        last = received;
        total = expected;
    };
    const auto reply = fetch(tool, request);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body.size(), payload.size());
    std::lock_guard lock(mutex);
    EXPECT_EQ(last, std::int64_t(payload.size()));
    EXPECT_EQ(total, std::int64_t(payload.size()));
}

// An installation without the libcurl plugin: requests complete as failed, one after the other, instead of
// taking the client down.
TEST(HttpToolWithoutLibcurl, RequestsCompleteAsFailed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a process of its own: libcurl is looked for once per process
    EXPECT_EXIT(
        {
            setenv("KELO_PLUGIN_DIR", "/nonexistent", 1);
            HttpTool tool;
            const auto first = fetch(tool, HttpRequest("http://127.0.0.1:9/", "", {}));
            const auto second = fetch(tool, HttpRequest("http://127.0.0.1:9/", "", {})); // the worker goes on
            std::exit(first && !first->ret && second && !second->ret ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
