/*
 * Sends each kind of service request to a local raw server and compares the bytes that arrive: the
 * request line, the kind's own headers and the body, along with the timeout the builder set.
 * Before each test the fixture points the client-API and sign-on hosts at that server and sets a
 * signing key, so signed bodies and tracking URLs have fixed digests. Further tests drive tracking
 * events through CUserManager and check that request logging names the caller and leaves out the
 * ticket. A last test checks that a cancelled request does not complete.
 */
#include "service/ServiceRequest.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "service/CUserManager.h"
#include "tests/platform/http/TestServers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kelo;
using kelo::testing::RawServer;
using kelo::testing::Waiter;

namespace {

// The service's hosts on a local server that keeps every request as it arrived.
class ServiceRequestTest : public ::testing::Test
{
protected:
    // Installed as the current settings before every test, so the service builders below take
    // their hosts and signing key from this server.
    void SetUp() override
    {
        DeploySettings settings;
        settings.setValue(QStringLiteral("hosts/clientApi"),
                          QString::fromStdString(server.url("/NPcClient/")));
        settings.setValue(QStringLiteral("hosts/signOn"), QString::fromStdString(server.url("/sso/")));
        settings.setValue(QStringLiteral("security/signingKey"), QStringLiteral("0123456789abcdefghi"));
        DeploySettings::setCurrent(settings);
    }

    // Sends the request and waits for its completion; the raw request as the server saw it.
    RawServer::Received roundTrip(http::HttpRequest request)
    {
        Waiter done;
        // Replaces the completion so the reply lands in lastReply and wakes the waiter, which lets
        // the test block on an otherwise asynchronous send.
        request.completion = [&, inner = request.completion](const http::HttpReply &reply) {
            lastReply = reply;
            done.notify();
        };
        service::send(std::move(request));
        EXPECT_TRUE(done.waitFor(1));
        const auto received = server.received();
        // Returns the last request the server kept, or an empty one when nothing arrived, so a
        // lost request shows up as mismatched fields rather than an out-of-range access.
        return received.empty() ? RawServer::Received {} : received.back();
    }

    // Splits the head at each CRLF. The loop runs while at is at most the size, so a head with no
    // CRLF still gives one line and a head ending in CRLF gives a trailing empty line. For
    // "A\r\nB" the first end is 1, which gives "A" and moves at to 3. The second find fails, so
    // end becomes 4 and the line is "B".
    static std::vector<std::string> headerLines(const std::string &head)
    {
        std::vector<std::string> lines;
        size_t at = 0;
        while (at <= head.size()) {
            const size_t end = std::min(head.find("\r\n", at), head.size());
            lines.push_back(head.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }

    RawServer server;
    http::HttpReply lastReply;
};

// One request kind. make builds the request and gets the server for kinds whose address is a full
// URL. requestLine, headers and body are what the server must receive, and timeoutMs is what the
// builder must leave in the request.
struct KindCase
{
    const char *name;
    std::function<http::HttpRequest(const RawServer &)> make;
    std::string requestLine;
    std::vector<std::string> headers; // the kind's own headers, in order
    std::string body;
    long timeoutMs;
};

class RequestKinds : public ServiceRequestTest, public ::testing::WithParamInterface<KindCase>
{
};

// The form headers shared by the client-API and tracking kinds, in the order they must arrive.
const std::vector<std::string> kForm = {"Content-Type: application/x-www-form-urlencoded", "charset: utf-8"};

} // namespace

TEST_P(RequestKinds, GoOutWithTheirMethodHeadersAndBody)
{
    const KindCase &c = GetParam();
    const http::HttpRequest request = c.make(server);
    EXPECT_EQ(request.timeoutMs, c.timeoutMs);
    const RawServer::Received received = roundTrip(request);
    EXPECT_TRUE(lastReply.succeeded());

    const auto lines = headerLines(received.head);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], c.requestLine);
    // Keeps only the charset and Methord lines, plus Content-Type when the kind expects any
    // headers. Other headers are ignored, so a kind expecting none is checked only for having no
    // charset or Methord line.
    std::vector<std::string> own;
    for (const std::string &line : lines) {
        if (line.starts_with("charset:") || line.starts_with("Methord:")
            || (line.starts_with("Content-Type:") && !c.headers.empty()))
            own.push_back(line);
    }
    EXPECT_EQ(own, c.headers);
    EXPECT_EQ(received.body, c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Service, RequestKinds,
    ::testing::Values(
        KindCase {"ClientApiCall",
                  [](const RawServer &) {
                      // The third argument must come back unchanged as the request's timeoutMs.
                      return service::clientApiCall("course/courseList?userId=42&classId=7", {}, 20000);
                  },
                  "POST /NPcClient/course/courseList?userId=42&classId=7 HTTP/1.1", kForm, "", 20000},
        KindCase {"ClientApiJsonCall",
                  [](const RawServer &) { return service::clientApiJsonCall("util/x?y=1", {}); },
                  "POST /NPcClient/util/x?y=1 HTTP/1.1",
                  {"Content-Type: application/json", "charset: utf-8"},
                  "",
                  0},
        KindCase {"ConfigurationCallIsAPostWithoutHeaders",
                  [](const RawServer &) { return service::configurationCall("TK-9", {}); },
                  "POST /NPcClient/getConfig HTTP/1.1",
                  {},
                  "ticket=TK-9",
                  10000},
        KindCase {"SignOnCall",
                  [](const RawServer &) {
                      // The caller's already-encoded %2B is hashed as it is but encoded again in
                      // the body as %252B. The parameters are sorted and the signature is
                      // appended.
                      return service::signOnCall("pc/pc-lg", "userName=stu&p=a%2Bb", 20000, {});
                  },
                  "POST /sso/pc/pc-lg HTTP/1.1",
                  {},
                  "p=a%252Bb&userName=stu&signature=4c82c43361eef08e01e5a3272670adc0",
                  20000},
        KindCase {"TrackingPost",
                  [](const RawServer &s) {
                      return service::trackingPost(s.url("/track/trackLogin/add?userId=1&a=2"));
                  },
                  "POST /track/trackLogin/add?userId=1&a=2 HTTP/1.1", kForm, "", 0},
        KindCase {"VersionFileIsAGet",
                  [](const RawServer &s) { return service::versionFileRequest(s.url("/v/ver.txt"), {}); },
                  "GET /v/ver.txt HTTP/1.1",
                  {"Content-Type: application/x-www-form-urlencoded", "Methord: get", "charset: utf-8"},
                  "",
                  0}),
    [](const auto &info) { return std::string(info.param.name); });

// With no tracking domain set, the first three events send nothing. Each later waitFor expects
// exactly one more request than before, so any stray earlier send would shift the counts.
TEST_F(ServiceRequestTest, TrackingEventsReachTheTrackingDomain)
{
    CUserManager &users = CUserManager::instance();
    UserModel user;
    user.userId = "42";
    users.setUser(user); // no tracking domain: nothing is sent
    users.trackSignIn();
    users.trackDownload(DownloadKind::Courseware, "7", "99");
    users.trackDownloadShort(DownloadKind::Video, "7", "第1讲", "99");

    user.tongjiDomainPath = server.url("/track");
    users.setUser(user);
    users.trackSignIn();
    ASSERT_TRUE(server.waitFor(1));
    users.trackDownload(DownloadKind::Video, "7", "99");
    ASSERT_TRUE(server.waitFor(2));
    users.trackDownloadShort(DownloadKind::Courseware, "7", "第1讲 a&b", "99");
    ASSERT_TRUE(server.waitFor(3));
    // A single parameter gives no signed URL, so the fourth request is the one from TjPost.
    users.postSignedTrackingUrl("userId=42", server.url("/track/single")); // one parameter: not sent
    users.TjPost(server.url("/track/last"));
    ASSERT_TRUE(server.waitFor(4));

    const auto received = server.received();
    ASSERT_EQ(received.size(), 4u);
    auto requestLine = [](const RawServer::Received &r) {
        return r.head.substr(0, r.head.find("\r\n"));
    };
    // The sign-in URL keeps the caller's parameter order, while its signature is computed over the
    // sorted text.
    EXPECT_EQ(requestLine(received[0]),
              "POST /track/trackLogin/add?userId=42&source=PC&appType=0&platform=3"
              "&signature=fc3e0e819934466f807293ff35c47dda HTTP/1.1");
    EXPECT_TRUE(requestLine(received[1])
                    .starts_with("POST /track/trackClassCourseVideoDownload/add?userId=42"
                                 "&studentId=42&classId=7&courseId=99&source=PC&appType=0"
                                 "&platform=3&signature="));
    // The short form carries no signature and percent-encodes the name value, with the space as +
    // and & as %26.
    EXPECT_EQ(requestLine(received[2]),
              "POST /track/trackClassCoursePptDownload/add?userId=42&classId=7"
              "&pptName=%E7%AC%AC1%E8%AE%B2+a%26b&courseId=99&source=PC HTTP/1.1");
    EXPECT_EQ(requestLine(received[3]), "POST /track/last HTTP/1.1");
    EXPECT_NE(received[0].head.find("\r\ncharset: utf-8"), std::string::npos);
}

// Logs at verbose level into a temporary folder. It then checks that the URL line and the reply
// line each have a caller tag naming roundTrip at or before them, and that the ticket value
// appears nowhere in the file.
TEST_F(ServiceRequestTest, RequestAndReplyAreLoggedUnderTheCallersNameWithoutSecrets)
{
    QTemporaryDir logDir;
    log::Config config;
    config.maxSeverity = int(log::Severity::Verbose);
    config.folder = logDir.path() + QLatin1Char('/');
    ASSERT_TRUE(log::init(config));
    roundTrip(service::clientApiCall("getConfig?ticket=TK-SECRET&userId=42", {}));
    log::flush();
    log::shutdown();

    QFile file(config.folder + QStringLiteral("KeloClientChat.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();
    const std::string caller = "[ServiceRequestTest::roundTrip@"; // the function that called send()
    const size_t urlLine = text.find("url:[" + server.url("/NPcClient/getConfig?ticket="));
    const size_t replyLine = text.find("ret:[1] response_code:[200] reply:[ok]");
    ASSERT_NE(urlLine, std::string::npos) << text;
    ASSERT_NE(replyLine, std::string::npos) << text;
    EXPECT_NE(text.rfind(caller, urlLine), std::string::npos);
    EXPECT_NE(text.rfind(caller, replyLine), std::string::npos);
    EXPECT_EQ(text.find("TK-SECRET"), std::string::npos);
}

TEST_F(ServiceRequestTest, CancelledRequestDoesNotComplete)
{
    std::atomic<int> completions = 0;
    const http::RequestId id
        = service::send(service::clientApiCall("x", [&](const http::HttpReply &) { ++completions; }));
    // Cancelling can lose the race with the transfer, so the expected count follows what cancel
    // returned. The second round trip gives an uncancelled first request time to complete before
    // counting.
    const bool cancelled = service::cancel(id);
    roundTrip(service::clientApiCall("after", {}));
    EXPECT_EQ(completions, cancelled ? 0 : 1);
}
