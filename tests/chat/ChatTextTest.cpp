// The chat's text decisions: name cards, notification lines, file icons, stickers, the HTML of texts and the
// service's replies.
#include "tests/chat/TestText.h"
#include "chat/model/ChatText.h"

#include <gtest/gtest.h>

using namespace kelo;
using namespace kelo::chat;

namespace {

using kelo::test::u;

TEST(ChatText, CardNamesAndTheButlersNumber)
{
    EXPECT_EQ(splitCardName("小禾:管家").display, u("小禾"));
    EXPECT_EQ(splitCardName("小禾:管家").type, u("管家"));
    EXPECT_EQ(splitCardName("陈老师").type, QString());
    EXPECT_EQ(splitCardName("a:b:c").type, u("c"));
    EXPECT_EQ(qqOfExpand(R"({"qq":"800012345"})"), "800012345");
    EXPECT_EQ(qqOfExpand(R"("{\"qq\":\"123456\"}")"), "123456"); // a text holding the object
    EXPECT_EQ(qqOfExpand(R"({"qq":800012345})"), "");               // only a string counts
    EXPECT_EQ(qqOfExpand("not json"), "");
}

TEST(ChatText, NotificationLines)
{
    struct Case
    {
        const char *attach;
        std::string subject;
        const char *text;
    };
    const Case cases[] = {
        {R"({"id":0,"data":{"ids":["a","b"]}})", "a", "加入本群"},
        {R"({"id":1,"data":{"ids":["a"]}})", "a", "被移出本群"},
        {R"({"id":2,"data":{"id":"a"}})", "a", "离开群聊"},
        {R"({"id":3,"data":{"id":"a","team_info":{"announcement":"x"}}})", "a", "新的公告,请查看"},
        {R"({"id":3,"data":{"id":"a","team_info":{"name":"x"}}})", "a", "更新了群信息"},
        {R"({"id":4,"data":{"id":"a"}})", "a", "群已被解散"},
        {R"({"id":7,"data":{"ids":["m"]}})", "m", "被任命管理员"},
        {R"({"id":8,"data":{"ids":["m"]}})", "m", "被取消管理员资格"},
        {R"({"id":9,"data":{"name_cards":[{"accid":"x"},{"accid":"y"}]}})", "y", "进入群聊"},
        {R"({"id":9,"data":{"name_cards":[{"accid":"x"}]}})", "", "进入群聊"},
        {R"({"id":10,"data":{"id":"a","mute":1}})", "a", "被禁言"},
        {R"({"id":10,"data":{"id":"a","mute":0}})", "a", "被解除禁言"},
        {R"({"id":3103,"data":{"id":"a"}})", "a", "群电话"},
        {R"({"id":0,"data":{}})", "", "加入本群"},
        {"[1]", "", ""},
    };
    for (const Case &c : cases) {
        const NotificationLine line = notificationLine(c.attach);
        EXPECT_EQ(line.subject, c.subject) << c.attach;
        EXPECT_EQ(line.text, u(c.text)) << c.attach;
    }
    EXPECT_EQ(notificationDisplay(u("<b>王</b>"), u("被禁言")), u("<b>王</b> 被禁言")); // shown as plain text
    EXPECT_EQ(notificationDisplay({}, u("群已被解散")), u("群已被解散"));
}

TEST(ChatText, FileIconsByExactExtension)
{
    EXPECT_EQ(fileIconFor(".pdf"), u("file_pdf.png"));
    EXPECT_EQ(fileIconFor(".jepg"), u("file_img.png"));
    EXPECT_EQ(fileIconFor(".zip"), u("file_default.png"));
    EXPECT_EQ(fileIconFor(".PDF"), u("file_unknow.png"));
    EXPECT_EQ(fileIconFor("pdf"), u("file_unknow.png"));
    const FileAttach file = fileAttach(R"({"name":"讲义","ext":".pdf","size":1536})");
    EXPECT_EQ(file.name, u("讲义.pdf"));
    EXPECT_EQ(file.size, 1536);
}

TEST(ChatText, StickersStayInTheirFolder)
{
    const auto sticker = stickerOf(stickerJson(u("qinghe"), u("hello")));
    ASSERT_TRUE(sticker);
    EXPECT_EQ(sticker->catalog, u("qinghe"));
    EXPECT_EQ(sticker->chartlet, u("hello"));
    for (const char *attach : {R"({"type":2,"data":{"catalog":"a","chartlet":"b"}})", R"({"type":3,"data":"x"})",
                               R"({"type":3,"data":{"catalog":"..","chartlet":"b"}})",
                               R"({"type":3,"data":{"catalog":"a","chartlet":"../../etc/passwd"}})",
                               R"({"type":3,"data":{"catalog":"a\\b","chartlet":"c"}})"})
        EXPECT_FALSE(stickerOf(attach)) << attach;
}

TEST(ChatText, TextsBecomeOnlyEscapedTextEmoticonsAndWebLinks)
{
    const auto pictures = [](const QString &tag) {
        return tag == u("[微笑]") ? u(":/skin/img/face/smile.png") : QString();
    };
    EXPECT_EQ(richTextOf(u("<b>hi</b> & <script>x</script>")), u("&lt;b&gt;hi&lt;/b&gt; &amp; &lt;script&gt;x&lt;/script&gt;"));
    EXPECT_EQ(richTextOf(u("javascript:alert(1)")), u("javascript:alert(1)"));
    EXPECT_EQ(richTextOf(u("<a href=\"javascript:x\">go</a>")), u("&lt;a href=&quot;javascript:x&quot;&gt;go&lt;/a&gt;"));
    EXPECT_EQ(richTextOf(u("see https://a.cn/x?y=1&z=2 now")),
              u("see <a href=\"https://a.cn/x?y=1&amp;z=2\">https://a.cn/x?y=1&amp;z=2</a> now"));
    EXPECT_EQ(richTextOf(u("http://a.cn/\"onmouseover=x")), u("<a href=\"http://a.cn/\">http://a.cn/</a>&quot;onmouseover=x"));
    EXPECT_EQ(richTextOf(u("去 www.qinghe.cn 看")), u("去 <a href=\"http://www.qinghe.cn\">www.qinghe.cn</a> 看"));
    EXPECT_EQ(richTextOf(u("ftp://a.cn file:///etc/passwd")), u("ftp://a.cn file:///etc/passwd"));
    EXPECT_EQ(richTextOf(u("[微笑]好"), pictures), u("<img src=\":/skin/img/face/smile.png\" height=\"24\"/>好"));
    EXPECT_EQ(richTextOf(u("[不存在]"), pictures), u("[不存在]"));
    EXPECT_EQ(richTextOf(u("a [b"), pictures), u("a [b"));
    EXPECT_EQ(richTextOf(u("[[微笑]"), pictures), u("[<img src=\":/skin/img/face/smile.png\" height=\"24\"/>"));
    EXPECT_EQ(richTextOf(u("a\nb")), u("a<br/>b"));
}

// Whole seconds, rounded half up, with a double quote; a peer's claim of more than a day shows as a day.
TEST(ChatText, VoiceDurations)
{
    const std::pair<const char *, const char *> cases[] = {
        {R"({"dur":2499})", "2\""}, {R"({"dur":2500})", "3\""}, {R"({"dur":499})", "0\""}, {R"({"dur":500})", "1\""},
        {R"({"dur":60000})", "60\""}, {R"({"dur":-5})", "0\""}, {R"({})", "0\""}, {"not json", "0\""},
        {R"({"dur":86400499})", "86400\""}, {R"({"dur":86400500})", "86400\""},
        {R"({"dur":9223372036854775807})", "86400\""}, {R"({"dur":19223372036854775808})", "86400\""},
    };
    for (const auto &[attach, shown] : cases)
        EXPECT_EQ(voiceDurationText(attach), u(shown)) << attach;
}

TEST(ChatText, MentionsAndTheirMark)
{
    EXPECT_TRUE(mentions(R"({"atIds":[{"accid":"me"}]})", "me"));
    EXPECT_FALSE(mentions(R"({"atIds":["me"]})", "me"));
    EXPECT_FALSE(mentions(R"({"atIds":[{"accid":"me"}]})", ""));
    EXPECT_FALSE(mentionSeen("{}"));
    EXPECT_TRUE(mentionSeen(mentionSeenExt()));
}

TEST(ChatText, TeamNamesRequestAndReply)
{
    EXPECT_EQ(teamInfoPath("10001", {"t101", "t109"}), R"(class/getTeamInfo?userId=10001&classIds=["t101","t109"])");
    EXPECT_EQ(teamInfoPath("10001", {}), "class/getTeamInfo?userId=10001&classIds=[]");
    const auto params = readTeamParams(
        R"({"success":200,"result":{"yxTeamParams":[{"teamId":"t1","classNo":"A01","classTypeName":"会计","classOpen":1}]}})");
    ASSERT_TRUE(params);
    ASSERT_EQ(params->size(), 1u);
    EXPECT_EQ((*params)[0].classOpen, 1);
    EXPECT_EQ((*params)[0].classTypeName, "会计");
    EXPECT_FALSE(readTeamParams(R"({"success":500})"));
    EXPECT_FALSE(readTeamParams(""));
}

TEST(ChatText, AnnouncementsAndTheirDates)
{
    EXPECT_EQ(announcePath("10001", "t101", 2, 8), "class/getTeamAnnounce?userId=10001&yxTeamId=t101&pageNo=2&pageSize=8");
    const auto page = readAnnouncements(R"({"success":"200","result":{"classAnnouncements":[
        {"annid":"a1","teamId":"t1","announcement":"<b>x</b>","sendname":"陈老师","sendertime":"2026-03-05 10:00:00","userId":"10001"}]}})");
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].date, u("2026-3-5"));
    EXPECT_EQ(page[0].text, u("<b>x</b>")); // kept as text; shown escaped
    EXPECT_EQ(page[0].posterId, "10001");
    EXPECT_TRUE(readAnnouncements(R"({"success":"500","result":{"classAnnouncements":[{"annid":"a"}]}})").empty());
    EXPECT_TRUE(readAnnouncements(R"({"success":"200","result":[]})").empty());
    EXPECT_EQ(announcementDate(""), QString());
    EXPECT_EQ(announcementDate("2026-12"), QString());
    EXPECT_EQ(announcementDate("2026-01-09"), u("2026-1-9"));
}

} // namespace
