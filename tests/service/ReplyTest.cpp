/*
 * Checks how readClientApiReply and readSignOnReply turn reply text into records. A JSON object
 * gives its code, its message and an object result. Any other text gives code 301 with one fixed
 * message. Sign-on text that does not parse gives nothing at all.
 */
#include "service/ServiceReply.h"

#include <gtest/gtest.h>

using namespace kelo;

TEST(ClientApiReply, EmptyObjectIsCodeZeroNotUnreadable)
{
    // An object with no members still counts as readable, so the code stays 0 instead of becoming
    // 301.
    const ClientApiReply reply = readClientApiReply("{}");
    EXPECT_EQ(reply.code, 0);
    EXPECT_TRUE(reply.message.isEmpty());
    EXPECT_TRUE(reply.result.isNull());
}

TEST(ClientApiReply, NonObjectIs301WithTheUnreadableMessage)
{
    // The last case is an object cut short, so text that only starts with a brace is not enough to
    // be readable.
    for (const char *text : {"[]", "abc", "", "200", "{\"success\":200"}) {
        const ClientApiReply reply = readClientApiReply(text);
        EXPECT_EQ(reply.code, 301) << text;
        EXPECT_EQ(reply.message, QStringLiteral("服务器连接失败,请重试")) << text;
        EXPECT_TRUE(reply.result.isNull()) << text;
    }
}

TEST(ClientApiReply, CodeFollowsTheLenientRule)
{
    // The code is read loosely. A string gives its leading integer after spaces, so " 200abc"
    // gives 200. A non-numeric string, null or a missing member gives 0, a fraction is cut to 200,
    // and true gives 1.
    const std::pair<const char *, int> cases[] = {
        {R"({"success":200})", 200}, {R"({"success":"200"})", 200}, {R"({"success":" 200abc"})", 200},
        {R"({"success":"-5"})", -5}, {R"({"success":"abc"})", 0},   {R"({"success":200.9})", 200},
        {R"({"success":true})", 1},  {R"({"success":null})", 0},    {R"({"message":"x"})", 0},
    };
    for (const auto &[text, code] : cases)
        EXPECT_EQ(readClientApiReply(text).code, code) << text;
}

TEST(ClientApiReply, MessageAndObjectResult)
{
    const ClientApiReply ok
        = readClientApiReply(R"({"success":200,"message":"好","result":{"userId":"42"}})");
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.message, QStringLiteral("好"));
    EXPECT_EQ(ok.result["userId"].asString(), "42");

    // The code arrives as a string here and still reads as 500. A result that is an array is
    // dropped to null, while the message is kept.
    const ClientApiReply list = readClientApiReply(R"({"success":"500","message":"失败","result":[1,2]})");
    EXPECT_FALSE(list.ok());
    EXPECT_EQ(list.code, 500);
    EXPECT_EQ(list.message, QStringLiteral("失败"));
    EXPECT_TRUE(list.result.isNull());
}

TEST(SignOnReply, StatusTextAndMembers)
{
    const auto reply = readSignOnReply(
        R"({"status":"200","message":"","ticket":"ST-1","data":{"appKey":"k","token":"t","account":"a"}})");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ok());
    EXPECT_EQ(reply->ticket, "ST-1");
    EXPECT_EQ(reply->imAppKey, "k");
    EXPECT_EQ(reply->imToken, "t");
    EXPECT_EQ(reply->imAccount, "a");

    const auto verify = readSignOnReply(R"({"status":"12003","sessionId":"S","message":"验证"})");
    ASSERT_TRUE(verify);
    EXPECT_EQ(verify->status, 12003);
    EXPECT_EQ(verify->sessionId, "S");
    EXPECT_EQ(verify->message, "验证");
}

TEST(SignOnReply, UnparsableTextIsNothing)
{
    EXPECT_FALSE(readSignOnReply("<html>"));
    EXPECT_FALSE(readSignOnReply(""));
}
