// The sign-in logic without a window: reply routing, input checks, countdowns, the configuration reply, the
// QR-code requests and the IM retry pauses.
#include "login/CLognComboxWnd.h"
#include "login/ImRetry.h"
#include "login/LoginInput.h"
#include "login/QrCodeLogic.h"
#include "login/SignOnSteps.h"
#include "login/UserConfig.h"
#include "service/Signing.h"

#include <gtest/gtest.h>

using namespace kelo;
using namespace kelo::login;
using Next = StepOutcome::Next;

namespace {

// Builds a reply that arrived with HTTP code 200 and the given body; the braced form with false
// and 0 used below stands for a transport failure.
http::HttpReply answer(const std::string &body)
{
    return {true, 200, body};
}

// One routing case: the step, the reply body, and the page, error label and error text the step
// must produce.
struct RouteCase
{
    SignOnStep step;
    std::string body; // empty: a transport failure
    Next next;
    ErrorLabel label;
    const char *error;
};

} // namespace

TEST(SignOnSteps, EveryStepRoutesItsAnswersToTheRightPageOrLabel)
{
    // The status lambda puts a code in place of the first "%1" (two characters), so "201" gives
    // {"status":"201","message":"msg"}.
    const std::string denied = R"({"status":"%1","message":"msg"})";
    const auto status = [&](const char *code) {
        std::string body = denied;
        return body.replace(body.find("%1"), 2, code);
    };
    // An empty body, a body that is not JSON and one without a status all end in the
    // connection-failure text; the label depends on the step and code: for PasswordSignIn 400 goes
    // to Account but 403 to Message, and for ValidateMobile 306 and 700 go to Phone while other
    // codes go to Bind.
    const RouteCase cases[] = {
        {SignOnStep::PasswordSignIn, "", Next::ShowError, ErrorLabel::Message, "远程连接异常"},
        {SignOnStep::PasswordSignIn, "not json", Next::ShowError, ErrorLabel::Message, "远程连接异常"},
        {SignOnStep::PasswordSignIn, R"({"message":"no status"})", Next::ShowError, ErrorLabel::Message, "远程连接异常"},
        {SignOnStep::PasswordSignIn, status("201"), Next::SmsVerification, ErrorLabel::None, ""},
        {SignOnStep::PasswordSignIn, status("202"), Next::MobileBinding, ErrorLabel::None, ""},
        {SignOnStep::PasswordSignIn, status("203"), Next::QrVerification, ErrorLabel::None, ""},
        {SignOnStep::PasswordSignIn, status("400"), Next::ShowError, ErrorLabel::Account, "msg"},
        {SignOnStep::PasswordSignIn, status("403"), Next::ShowError, ErrorLabel::Message, "msg"},
        {SignOnStep::VerifyCodeRequest, status("200"), Next::CodeSent, ErrorLabel::None, ""},
        {SignOnStep::VerifyCodeRequest, status("201"), Next::MobileBinding, ErrorLabel::None, ""},
        {SignOnStep::VerifyCodeRequest, status("500"), Next::ShowError, ErrorLabel::Auth, "msg"},
        {SignOnStep::VerifyCodeRequest, "", Next::ShowError, ErrorLabel::Auth, "远程连接异常"},
        {SignOnStep::SmsSignIn, status("202"), Next::MobileBinding, ErrorLabel::None, ""},
        {SignOnStep::SmsSignIn, status("401"), Next::ShowError, ErrorLabel::Auth, "msg"},
        {SignOnStep::ValidateMobile, status("306"), Next::ShowError, ErrorLabel::Phone, "msg"},
        {SignOnStep::ValidateMobile, status("700"), Next::ShowError, ErrorLabel::Phone, "msg"},
        {SignOnStep::ValidateMobile, status("500"), Next::ShowError, ErrorLabel::Bind, "msg"},
        {SignOnStep::ValidateMobile, "", Next::ShowError, ErrorLabel::Bind, "远程连接异常"},
        {SignOnStep::BindCodeRequest, status("200"), Next::CodeSent, ErrorLabel::None, ""},
        {SignOnStep::BindCodeRequest, status("306"), Next::ShowError, ErrorLabel::Bind, "msg"},
        {SignOnStep::Bind, status("200"), Next::Bound, ErrorLabel::None, ""},
        {SignOnStep::Bind, status("401"), Next::ShowError, ErrorLabel::Bind, "msg"},
    };
    for (const RouteCase &c : cases) {
        // An empty body selects the transport-failure reply instead of answer().
        const http::HttpReply reply = c.body.empty() ? http::HttpReply {false, 0, {}} : answer(c.body);
        const StepOutcome outcome = routeReply(c.step, reply);
        // Step number and body are traced so a failing row can be told apart from the others.
        SCOPED_TRACE(int(c.step));
        SCOPED_TRACE(c.body);
        EXPECT_EQ(outcome.next, c.next);
        EXPECT_EQ(outcome.label, c.label);
        EXPECT_EQ(outcome.error, QString::fromUtf8(c.error));
    }
}

// A 200 sign-in copies the ticket and the data's appKey, token and account into the record; a 201
// carries the sessionId for the SMS step; a validated mobile's ticket becomes the validation
// ticket.
TEST(SignOnSteps, SignInCarriesTicketAndImDataAndSessionsTheirId)
{
    const StepOutcome in = routeReply(
        SignOnStep::PasswordSignIn,
        answer(R"({"status":"200","ticket":"TK1","data":{"appKey":"ak","token":"tok","account":"stu1"}})"));
    EXPECT_EQ(in.next, Next::SignedIn);
    EXPECT_EQ(in.record.ticket, "TK1");
    EXPECT_EQ(in.record.appKey, "ak");
    EXPECT_EQ(in.record.token, "tok");
    EXPECT_EQ(in.record.account, "stu1");
    const StepOutcome sms = routeReply(SignOnStep::PasswordSignIn, answer(R"({"status":"201","sessionId":"S9"})"));
    EXPECT_EQ(sms.sessionId, "S9");
    const StepOutcome validated =
        routeReply(SignOnStep::ValidateMobile, answer(R"({"status":"200","ticket":"VT"})"));
    EXPECT_EQ(validated.next, Next::MobileValidated);
    EXPECT_EQ(validated.validationTicket, "VT");
}

TEST(SignOnSteps, PasswordIsEncodedAndTrimmedAndTheNameTrimmed)
{
    // The name " 138 " is trimmed to "138"; the password's spaces are kept and encoded as "+", its
    // "&" as %26, including the trailing space.
    const StepRequest r = passwordSignInRequest(" 138 ", "a b&c ");
    EXPECT_EQ(r.path, "pc/pc-lg");
    EXPECT_EQ(r.params, "m=138&p=a+b%26c+&source=pc"); // the encoded space is a "+", which stays
    EXPECT_EQ(r.timeoutMs, 20000);
    // The bind and SMS sign-in requests join the given values in a fixed order without changing
    // them.
    EXPECT_EQ(bindRequest("VT", "S1", "123456").params, "ticket=VT&sessionId=S1&smsCode=123456");
    EXPECT_EQ(smsSignInRequest("S1", "1234").params, "sessionId=S1&smsCode=1234&source=pc");
}

TEST(LoginInput, AmpersandsGoAndTheCaretStaysWhereTheFirstWas)
{
    // "a&b" becomes "ab" with the caret at 1, where the first ampersand stood; every ampersand
    // goes, and text with none gives a caret of -1.
    const CleanedName cleaned = removeAmpersands(QStringLiteral("a&b"));
    EXPECT_EQ(cleaned.text, QStringLiteral("ab"));
    EXPECT_EQ(cleaned.caret, 1);
    EXPECT_EQ(removeAmpersands(QStringLiteral("&&x&")).text, QStringLiteral("x"));
    EXPECT_EQ(removeAmpersands(QStringLiteral("abc")).caret, -1);
}

TEST(LoginInput, MobileAndCodeChecks)
{
    // An empty number, ten digits, a letter or a leading "+" each give a message; eleven digits
    // give an empty result.
    EXPECT_EQ(checkMobile({}), QString::fromUtf8("请输入手机号"));
    EXPECT_EQ(checkMobile(QStringLiteral("1380000000")), QString::fromUtf8("账号有误"));
    EXPECT_EQ(checkMobile(QStringLiteral("1380000000a")), QString::fromUtf8("账号有误"));
    EXPECT_EQ(checkMobile(QStringLiteral("+3800000000")), QString::fromUtf8("账号有误"));
    EXPECT_FALSE(checkMobile(QStringLiteral("13800000009")));
    // The second argument says whether a code was requested; an empty code is reported before a
    // code never requested, and only six digits pass, a leading zero included.
    EXPECT_EQ(checkBindCode({}, true), QString::fromUtf8("请输入验证码"));
    EXPECT_EQ(checkBindCode(QStringLiteral("123456"), false), QString::fromUtf8("请先获取验证码"));
    EXPECT_EQ(checkBindCode(QStringLiteral("12345"), true), QString::fromUtf8("验证码为6位数字"));
    EXPECT_EQ(checkBindCode(QStringLiteral("12 456"), true), QString::fromUtf8("验证码为6位数字"));
    EXPECT_FALSE(checkBindCode(QStringLiteral("012345"), true));
}

TEST(LoginInput, CountdownsShowEverySecondThenStartOver)
{
    // Starting at 60, the first tick shows 59s; 57 more reach 2, the next shows 1s, and reaching
    // zero shows the request caption and resets the value to 60.
    Countdown code(60);
    EXPECT_EQ(codeButtonText(code.tick()), QStringLiteral("59s"));
    for (int i = 0; i < 57; ++i)
        code.tick();
    EXPECT_EQ(codeButtonText(code.tick()), QStringLiteral("1s"));
    EXPECT_EQ(codeButtonText(code.tick()), QString::fromUtf8("获取验证码"));
    EXPECT_EQ(code.value(), 60);

    // The redirect countdown gives 2, then 1, then nothing at zero, and resets to 3.
    Countdown redirect(3);
    EXPECT_EQ(redirectText(*redirect.tick()), QString::fromUtf8("2秒后界面跳转"));
    EXPECT_EQ(redirect.tick(), 1);
    EXPECT_FALSE(redirect.tick());
    EXPECT_EQ(redirect.value(), 3);
}

TEST(UserConfig, ReplyBecomesTheUserRecord)
{
    const std::string body = R"({"success":200,"result":{"userId":"10001","skuCode":"7","userNick":"","picUrl":"p.png",
        "config":{"tongjiDomainPath":"http://t/track","ssoDomain":"http://s/sso/","loginDomainPath":"http://l"}}})";
    // The numeric success 200 is accepted, the skuCode string "7" becomes 7, an empty nickname
    // becomes the default one, and the replay domain argument lands in GrVideoDomainPath;
    // autoLogin comes from the third argument.
    const ConfigOutcome outcome = readUserConfig(answer(body), "TK", true, "http://r/replay/");
    ASSERT_EQ(outcome.kind, ConfigOutcome::Kind::SignedIn);
    EXPECT_EQ(outcome.user.userId, "10001");
    EXPECT_EQ(outcome.user.ticket, "TK");
    EXPECT_EQ(outcome.user.skuCode, 7);
    EXPECT_EQ(outcome.user.userNick, "青禾学员");
    EXPECT_EQ(outcome.user.picUrl, "p.png");
    EXPECT_EQ(outcome.user.tongjiDomainPath, "http://t/track");
    EXPECT_EQ(outcome.user.ssoDomain, "http://s/sso/");
    EXPECT_EQ(outcome.user.loginDomainPath, "http://l");
    EXPECT_EQ(outcome.user.GrVideoDomainPath, "http://r/replay/");
    EXPECT_TRUE(outcome.user.autoLogin);
}

TEST(UserConfig, WithoutConfigEveryDomainIsEmptyAnd206AndFailuresAreTold)
{
    // The string "200" is accepted too; without config every domain stays empty, the passed replay
    // domain included.
    const ConfigOutcome bare =
        readUserConfig(answer(R"({"success":"200","result":{"userId":"5","userNick":"小明"}})"), "TK", false, "http://r/");
    ASSERT_EQ(bare.kind, ConfigOutcome::Kind::SignedIn);
    EXPECT_EQ(bare.user.userNick, "小明");
    EXPECT_TRUE(bare.user.tongjiDomainPath.empty());
    EXPECT_TRUE(bare.user.webDomainPath.empty());
    EXPECT_TRUE(bare.user.GrVideoDomainPath.empty());
    // 206 means an expired ticket; 500, HTML and a transport failure all fail.
    EXPECT_EQ(readUserConfig(answer(R"({"success":206,"message":"x"})"), "TK", false, "").kind,
              ConfigOutcome::Kind::TicketExpired);
    EXPECT_EQ(readUserConfig(answer(R"({"success":500})"), "TK", false, "").kind, ConfigOutcome::Kind::Failed);
    EXPECT_EQ(readUserConfig(answer("<html>"), "TK", false, "").kind, ConfigOutcome::Kind::Failed);
    EXPECT_EQ(readUserConfig({false, 0, {}}, "TK", false, "").kind, ConfigOutcome::Kind::Failed);
}

TEST(QrCodeLogic, RequestsAndPictureAddress)
{
    // The millisecond time is written as is, 12 digits here and 13 below, with no padding.
    EXPECT_EQ(codeRequestParams(978307200000), "timestrap=978307200000"); // 2001-01-01: 12 digits before, 13 from
    EXPECT_EQ(codeRequestParams(1765600000123).size(), std::string("timestrap=").size() + 13);
    EXPECT_EQ(pollParams("QT1"), "ticket=QT1&source=pc");
    // The picture address is the base URL, "?", and the signed form body of tk and width=200.
    EXPECT_EQ(codePictureUrl("http://h/sso/pc-thr/qrcode", "QT1", "key"),
              "http://h/sso/pc-thr/qrcode?" + signFormBody("tk=QT1&width=200", "key"));
}

TEST(QrCodeLogic, PollAnswers)
{
    // 100 and a transport failure mean nothing yet; 508 expired, 601 cancelled; 666 carries the
    // avatar address as its message; a numeric 200 confirms with the record.
    EXPECT_EQ(routePollReply(answer(R"({"status":"100"})")).kind, PollOutcome::Kind::Nothing);
    EXPECT_EQ(routePollReply({false, 0, {}}).kind, PollOutcome::Kind::Nothing);
    EXPECT_EQ(routePollReply(answer(R"({"status":"508"})")).kind, PollOutcome::Kind::Expired);
    EXPECT_EQ(routePollReply(answer(R"({"status":"601"})")).kind, PollOutcome::Kind::Cancelled);
    const PollOutcome scanned = routePollReply(answer(R"({"status":"666","message":"http://h/pic/avatar/1.png"})"));
    EXPECT_EQ(scanned.kind, PollOutcome::Kind::Scanned);
    EXPECT_EQ(scanned.avatarUrl, "http://h/pic/avatar/1.png");
    const PollOutcome confirmed =
        routePollReply(answer(R"({"status":200,"ticket":"TK","data":{"appKey":"a","token":"t","account":"c"}})"));
    EXPECT_EQ(confirmed.kind, PollOutcome::Kind::Confirmed);
    EXPECT_EQ(confirmed.record.ticket, "TK");
    EXPECT_EQ(confirmed.record.account, "c");
    const CodeOutcome refused = routeCodeReply(answer(R"({"status":"500","message":"忙"})"));
    EXPECT_EQ(refused.kind, CodeOutcome::Kind::Refused);
    EXPECT_EQ(refused.message, QString::fromUtf8("忙"));
}

TEST(ImRetry, FiveSecondsDoublingUpToFiveMinutesAndStartsOverAfterSuccess)
{
    // Pauses start at 5 seconds and double per call until 300 caps them: 160 doubled is 320, so
    // 300; reset() starts over at 5.
    ImRetry retry;
    std::vector<long> pauses;
    for (int i = 0; i < 9; ++i)
        pauses.push_back(long(retry.next().count()));
    EXPECT_EQ(pauses, (std::vector<long> {5, 10, 20, 40, 80, 160, 300, 300, 300}));
    retry.reset();
    EXPECT_EQ(retry.next().count(), 5);
}

TEST(SavedAccountDropDown, BelowTheButtonWithItsWidthOrAboveWhenTheScreenEnds)
{
    // heightFor(0) is larger than heightFor(4).
    EXPECT_EQ(CLognComboxWnd::heightFor(4), 126);
    EXPECT_EQ(CLognComboxWnd::heightFor(0), 156);
    const QRect workArea(0, 0, 1920, 1040);
    // Below the button, its bottom at 200+36=236, with the button's width; at y 950 the list would
    // end at 1112, past the work area's 1040, so it sits above at 950-126=824.
    EXPECT_EQ(CLognComboxWnd::placement(QRect(100, 200, 258, 36), 4, workArea), QRect(100, 236, 258, 126));
    EXPECT_EQ(CLognComboxWnd::placement(QRect(100, 950, 258, 36), 4, workArea), QRect(100, 824, 258, 126));
}
