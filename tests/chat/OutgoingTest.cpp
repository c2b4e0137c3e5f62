// What the composer puts on the wire: the message settings with mentions and force push, the force-push cut,
// the sensitive-word rule, the size rules and the @-picker's filter.
#include "tests/chat/TestText.h"
#include "chat/model/Outgoing.h"

#include "platform/base/Json.h"

#include <gtest/gtest.h>

using namespace kelo;
using namespace kelo::chat;

namespace {

using kelo::test::u;

// Builds a text message for session t101. The team flag picks the session type, which the push
// payload later reports as sessionType "1" for Team and "0" for P2P.
im::ImMessage textMessage(const char *content, bool team = true)
{
    im::ImMessage msg;
    msg.type = im::kMsgText;
    msg.content = content;
    msg.sessionId = "t101";
    msg.sessionType = team ? im::SessionType::Team : im::SessionType::P2P;
    return msg;
}

// Collects the accid of each atIds entry in array order. It gives an empty list when serverExt
// does not parse as an object, so tests can compare directly against an expected vector.
std::vector<std::string> atIdsOf(const im::ImMessage &msg)
{
    std::vector<std::string> out;
    const auto root = json::parseObject(msg.serverExt);
    if (root)
        for (const Json::Value &id : json::arrayOf(*root, "atIds"))
            out.push_back(json::textOf(id, "accid"));
    return out;
}

TEST(Outgoing, ForcePushTextIsCutAtAWholeCharacter)
{
    struct Case
    {
        std::string text;
        std::size_t expectedBytes;
    };
    const std::string ascii49(49, 'a');
    // Each expectedBytes is the longest prefix of whole UTF-8 characters that fits in 50 bytes,
    // and never more than the input ("short" stays 5 bytes). For example, 46 'a' plus a 4-byte
    // character ends exactly at 50, so the character is kept and the trailing "b" is cut.
    const Case cases[] = {
        {ascii49 + "中", 49},              // "中" would end at byte 52: left out whole
        {std::string(48, 'a') + "中", 48}, // ends at byte 51
        {std::string(47, 'a') + "中", 50}, // ends exactly at 50
        {ascii49 + "a", 50},
        {"short", 5},
        {std::string(46, 'a') + "\xF0\x9F\x98\x80" "b", 50}, // a 4-byte emoji ending at 50
        {std::string(47, 'a') + "\xF0\x9F\x98\x80", 47},     // one that would end at 51
    };
    for (const Case &c : cases) {
        // The second argument is a byte limit, not a character count.
        const std::string cut = cutUtf8(c.text, 50);
        EXPECT_EQ(cut.size(), c.expectedBytes) << c.text;
        // The cut must be a plain prefix, with nothing replaced or appended.
        EXPECT_EQ(cut, c.text.substr(0, c.expectedBytes));
        // Qt replaces a dangling partial sequence with a replacement character when decoding,
        // which would change the bytes, so an exact round trip shows the cut ends on a character
        // boundary.
        EXPECT_TRUE(QString::fromUtf8(cut.data(), qsizetype(cut.size())).toUtf8().toStdString() == cut)
            << "a whole character sequence";
    }
}

TEST(Outgoing, MentionsStillInTheTextGoIntoAtIdsAndForcePush)
{
    // The 60-byte padding takes the text past 50 bytes, so forcePushContent shows the cut rather
    // than the whole text.
    const std::string text = std::string("请看 @陈老师 的作业") + std::string(60, 'x');
    im::ImMessage msg = textMessage(text.c_str());
    // Only mentions whose key still occurs in the text count, so the second entry must be absent
    // from both atIds and the force-push list.
    const MentionMap mentions {{u("@陈老师"), "tea101_1"}, {u("@小禾"), "tea101_2"}}; // 小禾 was edited away
    applySettings(msg, mentions);
    EXPECT_EQ(atIdsOf(msg), std::vector<std::string> {"tea101_1"});
    EXPECT_EQ(msg.forcePushList, std::vector<std::string> {"tea101_1"});
    EXPECT_TRUE(msg.forcePush);
    // The marker is prepended to the 50-byte cut of the text, so the marker's own bytes are not
    // counted against the limit.
    EXPECT_EQ(msg.forcePushContent, u("[有人@我]").toStdString() + cutUtf8(text, 50));
    const auto push = json::parseObject(msg.pushPayload);
    ASSERT_TRUE(push);
    EXPECT_EQ(json::textOf(json::objectOf(*push, "nimApns"), "sessionId"), "t101");
    EXPECT_EQ(json::textOf(json::objectOf(*push, "nimApns"), "sessionType"), "1");
}

TEST(Outgoing, SeveralMentionsComeInMapOrderAndNoneMeansNoFields)
{
    im::ImMessage msg = textMessage("@b 和 @a 你好");
    // @b comes first in the text, yet atIds lists acc_a before acc_b, so the MentionMap's key
    // order decides and the text order does not.
    applySettings(msg, {{u("@b"), "acc_b"}, {u("@a"), "acc_a"}});
    EXPECT_EQ(atIdsOf(msg), (std::vector<std::string> {"acc_a", "acc_b"}));

    im::ImMessage plain = textMessage("你好", false);
    // With no mentions, serverExt stays empty and force push stays off, but a push payload is
    // still written for the P2P session.
    applySettings(plain, {});
    EXPECT_TRUE(plain.serverExt.empty());
    EXPECT_FALSE(plain.forcePush);
    EXPECT_TRUE(plain.forcePushContent.empty());
    EXPECT_EQ(json::textOf(json::objectOf(*json::parseObject(plain.pushPayload), "nimApns"), "sessionType"), "0");

    im::ImMessage sticker = textMessage("[贴图]");
    // Only text messages take mentions: a custom-type message gets no atIds but still gets a push
    // payload.
    sticker.type = im::kMsgCustom;
    applySettings(sticker, {{u("@a"), "acc_a"}});
    EXPECT_TRUE(sticker.serverExt.empty()) << "mentions belong to texts";
    EXPECT_FALSE(sticker.pushPayload.empty());
}

TEST(Outgoing, SensitiveWordsSizesAndThePickerFilter)
{
    // A match is a substring anywhere in the text.
    EXPECT_TRUE(hasSensitiveWord(u("这是违禁词语"), {u("违禁")}));
    // The empty entry must not count as a hit, although an empty needle is contained in any
    // QString.
    EXPECT_FALSE(hasSensitiveWord(u("正常内容"), {u("违禁"), QString()}));

    // Both limits are exclusive. 5242880 bytes (5 × 1024 × 1024) is already too large and one byte
    // less passes; files likewise stop at 15728640, and a zero-byte file is Empty rather than Ok.
    EXPECT_EQ(checkPictureSize(5242879), SizeCheck::Ok);
    EXPECT_EQ(checkPictureSize(5242880), SizeCheck::TooLarge);
    EXPECT_EQ(checkFileSize(15728639), SizeCheck::Ok);
    EXPECT_EQ(checkFileSize(15728640), SizeCheck::TooLarge);
    EXPECT_EQ(checkFileSize(0), SizeCheck::Empty);

    // The name is split at the last dot: the folder is dropped, ".v2" stays in the name, and ext
    // keeps its leading dot.
    const auto file = json::parseObject(fileAttachJson(u("/tmp/课件.v2.pdf"), "abc", 12));
    EXPECT_EQ(json::textOf(*file, "name"), u("课件.v2").toStdString());
    EXPECT_EQ(json::textOf(*file, "ext"), ".pdf");

    std::vector<MentionCandidate> all;
    for (const char *name : {"陈老师", "王老师", "小禾", "李老师", "赵老师", "钱老师", "孙老师"})
        all.push_back({u(name), name});
    // Seven candidates with an empty filter yield five, so the picker caps its list.
    EXPECT_EQ(filterCandidates(all, {}).size(), std::size_t(5));
    // Six names contain the query. Kept in input order and capped at five, they come out as 陈, 王,
    // 李, 赵, 钱, so index 2 is 李老师 because 小禾 was skipped.
    const auto teachers = filterCandidates(all, u("老师"));
    ASSERT_EQ(teachers.size(), std::size_t(5));
    EXPECT_EQ(teachers[0].name, u("陈老师"));
    EXPECT_EQ(teachers[2].name, u("李老师")) << "in order, 小禾 left out";
    // A query with no match gives an empty list, not a fall-back to everyone.
    EXPECT_TRUE(filterCandidates(all, u("张")).empty());
}

} // namespace
