// Every sign-in route end to end over HTTP: the demo accounts' answers, SMS and binding flows, the QR code
// with its picture and poll answers, logout, ticket expiry and the page opener.
#include "tests/devserver/HttpSupport.h"

#include <QDateTime>
#include <QImage>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kelo::testing;
using kelo::json::textOf;

namespace {

class SignIn : public DevServerSuite
{
protected:
    // The suite runs without the broker. The base SetUp resets accounts, SMS and QR state before
    // each test.
    static void SetUpTestSuite() { startServer({"--no-broker"}); }

    Json::Value passwordSignIn(const std::string &account, const std::string &password)
    {
        // The password is URL-encoded before signing, and signForm then encodes it again, as in
        // the SignCheck test for a "+" in a password.
        return signOn("pc/pc-lg", "m=" + account + "&p=" + urlEncode(password) + "&source=pc");
    }
    std::string lastSmsCode(const std::string &mobile)
    {
        // Keeps the last matching entry, so the newest code wins when several were sent to the
        // same mobile.
        std::string code;
        for (const Json::Value &sms : adminJson("/__admin/sms"))
            if (textOf(sms, "mobile") == mobile)
                code = textOf(sms, "code");
        return code;
    }
    int configCode(const std::string &ticket)
    {
        // A ticket counts as valid here when getConfig's "success" field is 200.
        return kelo::json::intOf(kelo::json::parseObject(post("/NPcClient/getConfig", "ticket=" + ticket)->body).value(), "success");
    }
};

} // namespace

TEST_F(SignIn, EachDemoAccountGetsItsAnswer)
{
    struct Case
    {
        const char *account;
        const char *password;
        const char *status;
        bool sessionId;
    };
    // Each row gives an account, a password, the expected status and whether a sessionId must come
    // back. Only 201, 202 and 203 carry one.
    const Case cases[] = {
        {"13800000001", "kelo123", "200", false}, {"13800000002", "kelo123", "201", true},
        {"13800000003", "kelo123", "202", true},  {"13800000004", "kelo123", "203", true},
        {"13800000005", "kelo123", "403", false}, {"13800000001", "wrong", "400", false},
        {"nobody", "kelo123", "400", false},
    };
    for (const Case &c : cases) {
        const Json::Value reply = passwordSignIn(c.account, c.password);
        EXPECT_EQ(statusOf(reply), c.status) << c.account;
        EXPECT_EQ(!textOf(reply, "sessionId").empty(), c.sessionId) << c.account;
        // Every answer, including the refusals, must carry a non-empty message.
        EXPECT_FALSE(textOf(reply, "message").empty()) << c.account;
    }
    const Json::Value ok = passwordSignIn("13800000001", "kelo123");
    EXPECT_FALSE(textOf(ok, "ticket").empty());
    EXPECT_EQ(textOf(ok["data"], "account"), "stu10001");
    EXPECT_FALSE(textOf(ok["data"], "token").empty());
    EXPECT_FALSE(textOf(ok["data"], "appKey").empty());
    // The new ticket must be accepted by getConfig.
    EXPECT_EQ(configCode(textOf(ok, "ticket")), 200);
    // an account without IM signs in without "data"
    EXPECT_FALSE(passwordSignIn("demo@qinghe.cn", "kelo123").isMember("data"));
}

TEST_F(SignIn, WrongSignatureIsRefused)
{
    // The body is signed correctly but with another key. The HTTP status is 403 and the JSON
    // status is "401".
    const std::string body = signForm("m=13800000001&p=kelo123&source=pc", "not-the-signing-key");
    const auto res = post("/sso/pc/pc-lg", body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    EXPECT_EQ(statusOf(kelo::json::parseObject(res->body).value()), "401");
}

TEST_F(SignIn, SmsCodeFlow)
{
    // Account 13800000002 answers 201 with a sessionId. The SMS steps below continue that session.
    const std::string session = textOf(passwordSignIn("13800000002", "kelo123"), "sessionId");
    EXPECT_EQ(statusOf(signOn("pc/pc-sms-code", "sessionId=" + session)), "200");
    const std::string code = lastSmsCode("13800000002");
    ASSERT_EQ(code.size(), 6u);
    // Picks a six-digit code that is sure to differ from the real one.
    const std::string wrong = code == "111111" ? "222222" : "111111";
    EXPECT_EQ(statusOf(signOn("pc/pc-lg-nx", "sessionId=" + session + "&smsCode=" + wrong + "&source=pc")), "406");
    const Json::Value ok = signOn("pc/pc-lg-nx", "sessionId=" + session + "&smsCode=" + code + "&source=pc");
    ASSERT_EQ(statusOf(ok), "200");
    const auto config = kelo::json::parseObject(post("/NPcClient/getConfig", "ticket=" + textOf(ok, "ticket"))->body).value();
    EXPECT_EQ(textOf(config["result"], "userId"), "10002");
    // An unknown session is refused with 405.
    EXPECT_EQ(statusOf(signOn("pc/pc-sms-code", "sessionId=unknown")), "405");
}

TEST_F(SignIn, MobileBindingFlow)
{
    // Account 13800000003 answers 202 with a session. The binding steps below complete it.
    const std::string session = textOf(passwordSignIn("13800000003", "kelo123"), "sessionId");
    EXPECT_EQ(statusOf(signOn("pc/validate-mobile", "mobile=13800000001")), "306"); // bound to another account
    EXPECT_EQ(statusOf(signOn("pc/validate-mobile", "mobile=20000000000")), "700");
    // The ticket from validate-mobile must be passed to both send-sms-code and bind-m.
    const Json::Value valid = signOn("pc/validate-mobile", "mobile=13912345678");
    ASSERT_EQ(statusOf(valid), "200");
    const std::string ticket = textOf(valid, "ticket");
    EXPECT_EQ(statusOf(signOn("pc/send-sms-code", "ticket=" + ticket)), "200");
    const std::string code = lastSmsCode("13912345678");
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(statusOf(signOn("pc/bind-m", "ticket=" + ticket + "&sessionId=" + session + "&smsCode=" + code)), "200");
    // the account now signs in at once
    EXPECT_EQ(statusOf(passwordSignIn("13800000003", "kelo123")), "200");
}

TEST_F(SignIn, QrCodeLifecycle)
{
    // The current time in milliseconds is sent under the parameter name "timestrap".
    const std::string timestrap = std::to_string(QDateTime::currentMSecsSinceEpoch());
    const Json::Value code = signOn("pc-thr/code-url", "timestrap=" + timestrap);
    ASSERT_EQ(statusOf(code), "200");
    const std::string tk = textOf(code, "ticket");
    const std::string returnUrl = textOf(code, "returnUrl");
    ASSERT_TRUE(returnUrl.starts_with(base()));
    // The picture path is made relative to base, and its query is signed like a form. Width 200
    // must produce a 200 by 200 PNG.
    const auto picture = get(returnUrl.substr(base().size()) + "?" + signForm("tk=" + tk + "&width=200"));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->status, 200);
    const QImage image = QImage::fromData(QByteArray::fromStdString(picture->body), "PNG");
    EXPECT_EQ(image.size(), QSize(200, 200));
    // A signature of the right length that was not computed from the query is refused.
    EXPECT_EQ(get(returnUrl.substr(base().size()) + "?tk=" + tk + "&width=200&signature=" + std::string(32, '0'))->status, 403);

    const std::string poll = "ticket=" + tk + "&source=pc";
    // Before any scan, a poll answers 100. After the admin scan it answers 666, with the avatar
    // URL in "message".
    EXPECT_EQ(statusOf(signOn("pc-thr/pc-lrs", poll)), "100");
    Json::Value scan;
    scan["avatar"] = base() + "/pic/avatar/4.png";
    ASSERT_EQ(adminPost("/__admin/qr/scan", scan)->status, 200);
    const Json::Value scanned = signOn("pc-thr/pc-lrs", poll);
    EXPECT_EQ(statusOf(scanned), "666");
    EXPECT_EQ(textOf(scanned, "message"), base() + "/pic/avatar/4.png");
    Json::Value confirm;
    confirm["account"] = "13800000004";
    // The confirm body names no ticket, yet the answer names tk, so it applies to the code created
    // just above.
    expectControlAnswer(adminPost("/__admin/qr/confirm", confirm), true, "QR code " + tk + " confirmed");
    // a picture fetched late only looks at the code: the confirmation still signs in
    EXPECT_EQ(get(returnUrl.substr(base().size()) + "?" + signForm("tk=" + tk + "&width=200"))->status, 200);
    const Json::Value confirmed = signOn("pc-thr/pc-lrs", poll);
    // The confirmed poll signs in as stu10004 with a ticket that getConfig accepts.
    ASSERT_EQ(statusOf(confirmed), "200");
    EXPECT_EQ(textOf(confirmed["data"], "account"), "stu10004");
    EXPECT_EQ(configCode(textOf(confirmed, "ticket")), 200);
    EXPECT_EQ(statusOf(signOn("pc-thr/pc-lrs", poll)), "508"); // a confirmation signs in once

    Json::Value unknown;
    unknown["ticket"] = "QR-unknown";
    // An unknown ticket is refused with 400, and the error text names it.
    expectControlAnswer(adminPost("/__admin/qr/confirm", unknown), false, "no such QR code: QR-unknown");

    // Each control gets a fresh code and is posted with an empty object. A poll on that code must
    // then show the control's status: 601 after cancel, 508 after expire.
    for (const auto &[control, status] : {std::pair{"cancel", "601"}, std::pair{"expire", "508"}}) {
        const std::string next = textOf(signOn("pc-thr/code-url", "timestrap=" + timestrap), "ticket");
        ASSERT_EQ(adminPost(std::string("/__admin/qr/") + control, Json::Value(Json::objectValue))->status, 200);
        EXPECT_EQ(statusOf(signOn("pc-thr/pc-lrs", "ticket=" + next + "&source=pc")), status) << control;
    }
}

TEST_F(SignIn, LogoutAndExpiryEndTheTicket)
{
    const std::string ticket = textOf(passwordSignIn("13800000001", "kelo123"), "ticket");
    ASSERT_EQ(configCode(ticket), 200);
    // After logout, getConfig no longer accepts the ticket.
    EXPECT_EQ(statusOf(signOn("pc/pc-lo", "ticket=" + ticket + "&source=pc")), "200");
    EXPECT_NE(configCode(ticket), 200);

    const std::string second = textOf(passwordSignIn("13800000001", "kelo123"), "ticket");
    Json::Value expire;
    expire["ticket"] = second;
    // An expired ticket makes getConfig answer 206, as the fixed demo ticket
    // "TKexpired-demo-ticket" does.
    ASSERT_EQ(adminPost("/__admin/ticket/expire", expire)->status, 200);
    EXPECT_EQ(configCode(second), 206);
    EXPECT_EQ(configCode("TKexpired-demo-ticket"), 206);
}

TEST_F(SignIn, PageOpenerChecksSignatureAndTicket)
{
    const std::string ticket = textOf(passwordSignIn("13800000001", "kelo123"), "ticket");
    const std::string target = base() + "/tk/practice/1?subId=2&type=1";
    // Escapes rl as the opener does but signs the raw address. The key parameter lets the test
    // sign with a wrong key.
    auto opener = [&](const std::string &rl, const std::string &tc, const std::string &key) {
        // rl escaped as the opener escapes it: ":" "/" "." "-" "_" kept, every other byte "%XX"
        const std::string escaped = percentEncodeExcept(rl, "-./:_");
        return "/sso/uc/pc-op-web?tc=" + tc + "&ud=10001&rl=" + escaped + "&signature="
            + md5("rl=" + rl + "&tc=" + tc + "&ud=10001" + key);
    };
    // A valid opener redirects to the address and sets a session cookie.
    const auto ok = get(opener(target, ticket, kSigningKey));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 302);
    EXPECT_EQ(ok->get_header_value("Location"), target);
    const std::string cookie = ok->get_header_value("Set-Cookie");
    ASSERT_TRUE(cookie.starts_with("kelo_session="));
    // Only "name=value" is sent back; cookie attributes after the first ";" are cut off.
    const auto page = get("/tk/practice/1?subId=2&type=1", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
    EXPECT_NE(page->body.find("已登录"), std::string::npos);

    // A wrong key gives 403, a non-http address gives 400, and an expired ticket gives 401.
    EXPECT_EQ(get(opener(target, ticket, "not-the-signing-key"))->status, 403);
    EXPECT_EQ(get(opener("javascript:alert(1)", ticket, kSigningKey))->status, 400);
    EXPECT_EQ(get(opener(target, "TKexpired-demo-ticket", kSigningKey))->status, 401);
}

// A control posted without any body (no Content-Length, as `curl -X POST` sends it) is answered like one with an
// empty body, without waiting for the peer to close.
TEST_F(SignIn, ControlPostedWithoutABodyIsAnswered)
{
    // A raw socket is used so the request is written by hand and carries no Content-Length header.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // The 60-second receive timeout ends the read loop below if the server never answers or never
    // closes.
    timeval wait{60, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(s_server->port()));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const std::string request = "POST /__admin/reset HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), 0), ssize_t(request.size()));
    std::string answer;
    char buffer[4096];
    // Reads until the server closes the connection, as asked by "Connection: close", or until recv
    // fails on the timeout.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, size_t(n));
    ::close(fd);
    // The status line must be 200 and the body must contain the "done" key of a successful control
    // answer.
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_NE(answer.find("\"done\""), std::string::npos) << answer;
}
