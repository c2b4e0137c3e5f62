/*
 * Tests the feedback form's pure helpers: mobile number checks, the first problem with the form,
 * the remaining-character text, how the request path is encoded, and how a server reply is read.
 */
#include "main/Feedback.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace kelo::feedback;

TEST(Feedback, MobileNumbers)
{
    // An empty number is accepted. Numbers need exactly 11 ASCII digits with one of the prefixes
    // shown; a 12 or 23 prefix, a letter, a leading space or full-width digits are rejected.
    for (const char *ok : {"", "13800000000", "18912345678", "15000000000", "17000000000"})
        EXPECT_TRUE(isAcceptedMobile(QString::fromUtf8(ok))) << ok;
    for (const char *bad : {"12800000000", "1380000000", "1380000000a", "138000000000", "23800000000",
                            " 13800000000", "１３８００００００００"})
        EXPECT_FALSE(isAcceptedMobile(QString::fromUtf8(bad))) << bad;
}

TEST(Feedback, FormProblems)
{
    // Each case is comment, mobile and expected message, where an empty message means there is no
    // problem. A whitespace-only comment counts as empty.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"好", "", ""},
        {"好", "13800000000", ""},
        {"", "", "请输入您的意见"},
        {" \n\t", "13800000000", "请输入您的意见"}, // the comment comes first
        {"", "12800000000", "请输入您的意见"},
        {"好", "12800000000", "手机号码格式错误!"},
    };
    for (const auto &[comment, mobile, problem] : cases)
        EXPECT_EQ(formProblem(QString::fromUtf8(comment), QString::fromUtf8(mobile)), QString::fromUtf8(problem))
            << comment << "|" << mobile;
}

TEST(Feedback, RemainingCharacters)
{
    // Trace: the limit is 200, so 150 typed characters leave 50.
    EXPECT_EQ(remainingText(150), QString::fromUtf8("还可以输入50字"));
    EXPECT_EQ(remainingText(0), QString::fromUtf8("还可以输入200字"));
}

TEST(Feedback, CommentIsEncodedWhole)
{
    // The comment is percent-encoded as UTF-8, with space as %20, & as %26 and = as %3D, while
    // letters, digits and - _ . / : stay as they are.
    EXPECT_EQ(
        requestPath("10001", QString::fromUtf8("中 ab"), "13800000000"),
        "util/feedback?userId=10001&feedBackContent=%E4%B8%AD%20ab&communiNumType=1&communiNum=13800000000");
    // text before the first Chinese character is encoded too, so "&" cannot end the value early
    EXPECT_EQ(requestPath("1", QString::fromUtf8("ab &x=1中"), ""),
              "util/feedback?userId=1&feedBackContent=ab%20%26x%3D1%E4%B8%AD&communiNumType=1&communiNum=");
    EXPECT_EQ(requestPath("1", "good-app_v1.0/ok:yes", ""),
              "util/feedback?userId=1&feedBackContent=good-app_v1.0/ok:yes&communiNumType=1&communiNum=");
}

TEST(Feedback, OnlyAnAcceptedCommentClosesTheWindow)
{
    // Only a request that succeeded and carries success 200 closes the window; a refusal shows the
    // server's message.
    const Outcome taken = readReply(true, R"({"success":200,"message":"ok"})");
    EXPECT_TRUE(taken.close);
    EXPECT_EQ(taken.message, QString::fromUtf8("提交成功"));
    const Outcome refused = readReply(true, R"({"success":400,"message":"意见内容不能为空"})");
    EXPECT_FALSE(refused.close);
    EXPECT_EQ(refused.message, QString::fromUtf8("意见内容不能为空"));
    const Outcome serverError = readReply(false, R"({"message":"busy"})");
    EXPECT_FALSE(serverError.close);
    EXPECT_EQ(serverError.message, "busy");
    // For a failed request, an empty body, non-JSON, a body without a message, or even a body that
    // reports success all give the generic failure text.
    for (const char *body : {"", "<html>", "{}", R"({"success":200,"message":"ok"})"})
        EXPECT_EQ(readReply(false, body).message, QString::fromUtf8("提交失败")) << body;
}
