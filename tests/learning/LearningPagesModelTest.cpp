// The videos, notices and materials as their replies and rows say, without a display.
#include "learning/material/MaterialModel.h"
#include "learning/model/MoreRow.h"
#include "learning/notice/NoticeModel.h"
#include "learning/notice/NoticeText.h"
#include "learning/video/VideoModel.h"

#include <gtest/gtest.h>

using namespace kelo::learning;

// videoPlay chooses between playing a video and a message box, and gives the box's text, button
// and any pay address. The cases cover each lock flag alone and in combination, so they also show
// the order of the checks.
TEST(VideoPlay, EachLockStateHasItsMessage)
{
    // The VIP-expired text is also the text shown when an instalment is due.
    const QString vip = QStringLiteral("您的VIP已过期,请重新购买或升级VIP用户！");
    const QString ok = QStringLiteral("确定");
    struct Case
    {
        const char *what;
        VideoRecord video;
        VideoPlay::Kind kind;
        QString text;
        QString button;
        std::string payUrl;
    };
    // Builds a record that sets only the fields these cases vary. The videoId is always 7, which
    // the play address below also uses.
    auto video = [](int type, bool vipStop, bool dropOut, bool fenqiEx, std::string payUrl, bool canExclu) {
        VideoRecord v;
        v.videoId = 7;
        v.videoType = type;
        v.vipStop = vipStop;
        v.dropOut = dropOut;
        v.fenqiEx = fenqiEx;
        v.payUrl = std::move(payUrl);
        v.canExclu = canExclu;
        return v;
    };
    // The cases show the rules. vipStop wins over dropOut. fenqiEx blocks playing only when payUrl
    // is non-empty, and then the button becomes the pay button and payUrl passes through. Type 2
    // blocks playing unless canExclu is set. Types 0 and 1 with no flag set play.
    const Case cases[] = {
        {"ordinary", video(0, false, false, false, "", false), VideoPlay::Play, {}, {}, {}},
        {"VIP expired", video(1, true, false, false, "", false), VideoPlay::Message, vip, ok, {}},
        {"VIP expired and suspended: VIP first",
         video(0, true, true, false, "", false),
         VideoPlay::Message,
         vip,
         ok,
         {}},
        {"suspended",
         video(0, false, true, false, "", false),
         VideoPlay::Message,
         QStringLiteral("您的班级已经休学！"),
         ok,
         {}},
        {"instalment due with a pay page", video(1, false, false, true, "http://pay/1", false),
         VideoPlay::Message, vip, QStringLiteral("立即支付"), "http://pay/1"},
        {"instalment due without a pay page plays",
         video(1, false, false, true, "", false),
         VideoPlay::Play,
         {},
         {},
         {}},
        {"exclusive without the right",
         video(2, false, false, false, "", false),
         VideoPlay::Message,
         QStringLiteral("此课程只有购买部分班型后才可以观看！"),
         ok,
         {}},
        {"exclusive with the right", video(2, false, false, false, "", true), VideoPlay::Play, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const VideoPlay play = videoPlay(c.video);
        EXPECT_EQ(play.kind, c.kind);
        EXPECT_EQ(play.text, c.text);
        EXPECT_EQ(play.button, c.button);
        EXPECT_EQ(play.payUrl, c.payUrl);
    }
    // The play address is the base, then "/video/play/", the id and appType=997.
    EXPECT_EQ(videoPlayUrl(QStringLiteral("http://h/vp"), 7),
              QStringLiteral("http://h/vp/video/play/7?appType=997"));
}

TEST(VideoReplies, SkusVideosAndTiles)
{
    // An empty reply, an HTML error page and truncated JSON all give a result with the NoInternet
    // panel rather than no result.
    for (const char *noAnswer : {"", "<html>502</html>", R"({"success":200,"res)"})
        EXPECT_EQ(readSkuReply(noAnswer)->panel, VideoPanel::NoInternet) << noAnswer;
    // A success code of 500 gives no result at all, while 204 below still gives the NoInternet
    // panel.
    EXPECT_FALSE(readSkuReply(R"({"success":500})"));
    EXPECT_EQ(readSkuReply(R"({"success":204})")->panel, VideoPanel::NoInternet);
    // An empty skuInfos array selects the NoSku panel and still sets replacesSkus.
    const auto none = readSkuReply(R"({"success":200,"result":{"skuInfos":[]}})");
    EXPECT_EQ(none->panel, VideoPanel::NoSku);
    EXPECT_TRUE(none->replacesSkus);
    // A skuCode sent as the string "3" is read as the integer 3. One sku hides the more-sku
    // button; two skus show it.
    const auto one
        = readSkuReply(R"({"success":200,"result":{"skuInfos":[{"skuCode":"3","skuName":"税务师"}]}})");
    EXPECT_EQ(one->panel, VideoPanel::Videos);
    ASSERT_EQ(one->skus.size(), 1u);
    EXPECT_EQ(one->skus[0].skuCode, 3);
    EXPECT_FALSE(one->moreSkuButton);
    EXPECT_TRUE(readSkuReply(R"({"success":200,"result":{"skuInfos":[{"skuCode":1},{"skuCode":2}]}})")
                    ->moreSkuButton);

    // vipStop given as the string "true" reads as true. The caption is built from videoLearn and
    // videoTotle as 3/24. videoType 1 picks the vip badge, 2 the zs badge, and a missing type
    // gives no badge.
    const auto videos = readVideoList(
        R"({"success":200,"result":{"videoList":[{"videoId":5,"videoLearn":3,"videoTotle":24,"videoType":1,"vipStop":"true"},)"
        R"({"videoId":6,"videoType":2},{"videoId":7}]}})");
    ASSERT_EQ(videos.size(), 3u);
    EXPECT_EQ(videos[0].caption(), QStringLiteral("学习了3/24课程小节"));
    EXPECT_TRUE(videos[0].vipStop);
    EXPECT_EQ(videos[0].badgeName(), QStringLiteral("Class_VideoUI_List_Item_vip.png"));
    EXPECT_EQ(videos[1].badgeName(), QStringLiteral("Class_VideoUI_List_Item_zs.png"));
    EXPECT_TRUE(videos[2].badgeName().isEmpty());
    // A videoList that is an object instead of an array gives an empty list.
    EXPECT_TRUE(readVideoList(R"({"success":200,"result":{"videoList":{}}})").empty());
    // The cached cover goes under the folder plus "res/", with a fixed-length hex name derived
    // from the key rather than the key itself.
    EXPECT_EQ(coverCachePath(QStringLiteral("/d/"), "abc"),
              QStringLiteral("/d/res/900150983cd24fb0d6963f7d28e17f72"));
}

TEST(NoticeText, MarkupIsStrippedAndOnlyWebAddressesLink)
{
    struct Case
    {
        const char *html;
        const char *plain;
        const char *linked; // the card's HTML
    };
    const Case cases[] = {
        {"<p>本周<b>直播课</b>已更新</p>", "本周直播课已更新", "本周直播课已更新"},
        {"<div><p>a<span style=\"x\">b</span></p>c</div>", "abc", "abc"},
        {"<script>alert('x')</script>上课", "上课", "上课"},
        {"<SCRIPT type=\"a\">\nvar a = 1;\n</SCRIPT>ok<style>p{}</style>", "ok", "ok"},
        {"a &amp; b &lt;c&gt; &#20320;&#x597D; &nope;", "a & b <c> 你好 &nope;",
         "a &amp; b &lt;c&gt; 你好 &amp;nope;"},
        {"&lt;script&gt;alert(1)&lt;/script&gt;", "<script>alert(1)</script>",
         "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"<a href=\"javascript:alert(1)\">点我</a>", "点我", "点我"},
        {"javascript:alert(1) file:///etc/passwd ftp://x.cn",
         "javascript:alert(1) file:///etc/passwd ftp://x.cn",
         "javascript:alert(1) file:///etc/passwd ftp://x.cn"},
        {"资料: http://a.cn/x?y=1&z=2。", "资料: http://a.cn/x?y=1&z=2。",
         "资料: <a href=\"http://a.cn/x?y=1&amp;z=2\">http://a.cn/x?y=1&amp;z=2</a>。"},
        {"见 HTTPS://A.cn/p, 或 www.b.cn.", "见 HTTPS://A.cn/p, 或 www.b.cn.",
         "见 <a href=\"HTTPS://A.cn/p\">HTTPS://A.cn/p</a>, 或 <a href=\"http://www.b.cn\">www.b.cn</a>."},
        {"http://a.cn/\"onclick=\"x", "http://a.cn/\"onclick=\"x",
         "<a href=\"http://a.cn/\">http://a.cn/</a>&quot;onclick=&quot;x"},
        {"第一行\n第二行 < 3", "第一行\n第二行 < 3", "第一行<br>第二行 &lt; 3"},
    };
    // The plain text, not the raw HTML, is fed to noticeLinkedHtml, the same two steps a notice
    // card takes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.html);
        const QString plain = noticePlainText(c.html);
        EXPECT_EQ(plain, QString::fromUtf8(c.plain));
        EXPECT_EQ(noticeLinkedHtml(plain), QString::fromUtf8(c.linked));
    }
}

// In moreRowChange(listEmpty, moreIsLast, count, pageSize), add is true only for a first page
// (empty list) whose count equals pageSize. hide is true only when the "more" row is last and
// count < pageSize, including zero. A short page without a "more" row changes nothing.
TEST(MoreRow, AddedWithAFullFirstPageHiddenByAShortOne)
{
    struct Case
    {
        const char *what;
        bool listEmpty;
        bool moreIsLast;
        std::size_t count;
        std::size_t pageSize;
        bool add;
        bool hide;
    };
    const Case cases[] = {
        {"5 notices", true, false, 5, 5, true, false},
        {"3 notices", true, false, 3, 5, false, false},
        {"10 materials", true, false, 10, 10, true, false},
        {"9 materials", true, false, 9, 10, false, false},
        {"second page full", false, true, 10, 10, false, false},
        {"second page short", false, true, 3, 10, false, true},
        {"second page empty", false, true, 0, 10, false, true},
        {"short page, no more row", false, false, 3, 5, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const MoreRowChange change = moreRowChange(c.listEmpty, c.moreIsLast, c.count, c.pageSize);
        EXPECT_EQ(change.add, c.add);
        EXPECT_EQ(change.hide, c.hide);
    }
    // Twelve system notices, paged on the client: 5, then 10, then 12 and the row hides.
    const ClientPage pages[] = {clientPage(12, 0, 5), clientPage(12, 1, 5), clientPage(12, 2, 5)};
    // clientPage(total, page, size) starts at page*size, capped at total, and ends at the smaller
    // of start+size and total. hideMore is set once the end reaches total. Page 2 gives 10..12
    // with hideMore set, and page 3 starts at 12, not 15.
    EXPECT_EQ(pages[0].begin, 0u);
    EXPECT_EQ(pages[0].end, 5u);
    EXPECT_FALSE(pages[0].hideMore);
    EXPECT_EQ(pages[1].end, 10u);
    EXPECT_FALSE(pages[1].hideMore);
    EXPECT_EQ(pages[2].begin, 10u);
    EXPECT_EQ(pages[2].end, 12u);
    EXPECT_TRUE(pages[2].hideMore);
    EXPECT_EQ(clientPage(12, 3, 5).begin, 12u);
}

TEST(NoticeReplies, OverviewRowsAndPages)
{
    // The notice overview treats empty, non-JSON, truncated and 204 replies the same way as the
    // sku reply does.
    for (const char *noAnswer : {"", "<html>502</html>", R"({"success":200,"res)"})
        EXPECT_EQ(readNoteOverview(noAnswer)->panel, NotesPanel::NoInternet) << noAnswer;
    EXPECT_EQ(readNoteOverview(R"({"success":204})")->panel, NotesPanel::NoInternet);
    // An empty classNoteList selects the NoClass panel.
    EXPECT_EQ(readNoteOverview(R"({"success":200,"result":{"classNoteList":[]}})")->panel,
              NotesPanel::NoClass);
    const auto overview = readNoteOverview(
        R"({"success":200,"result":{"classNoteList":[{"noteClassId":101,"noteClassNo":"A01","noteClassTypeName":"中级",)"
        R"("noteUnreadCount":150},{"noteClassId":-1,"noteUnreadCount":0}]}})");
    ASSERT_EQ(overview->rows.size(), 2u);
    // An unread count of 150 shows as "99", and a count of 0 shows no badge. The class label is
    // the type name, a space and the class number. noteClassId -1 is the system row, with its own
    // label and icon.
    EXPECT_EQ(overview->rows[0].badgeText(), QStringLiteral("99"));
    EXPECT_EQ(overview->rows[0].classLabel(), QStringLiteral("中级 A01"));
    EXPECT_TRUE(overview->rows[1].badgeText().isEmpty());
    EXPECT_EQ(overview->rows[1].classLabel(), QStringLiteral("系统消息"));
    EXPECT_EQ(overview->rows[1].iconName(), QStringLiteral("Class_NoteUI_Sys_Note.png"));
    // An empty noteContentList gives no result. The class id passed in is stamped on every notice
    // read.
    EXPECT_FALSE(readNotices(R"({"success":200,"result":{"noteContentList":[]}})", 101));
    EXPECT_EQ(readNotices(R"({"success":200,"result":{"noteContentList":[{"noteTitle":"t"}]}})", -1)
                  ->front()
                  .classId,
              -1);
    // Notices are asked for five at a time.
    EXPECT_EQ(classNoteListPath("9", 101, 2), "note/classNoteList?userId=9&classId=101&pageNo=2&pageSize=5");
}

TEST(Materials, ReplyRowsAndDownloads)
{
    // A result without classDatas gives no value, while an empty classDatas array gives an empty
    // list.
    EXPECT_FALSE(readMaterials(R"({"success":200,"result":{}})"));
    EXPECT_TRUE(readMaterials(R"({"success":200,"result":{"classDatas":[]}})")->empty());
    const auto rows = readMaterials(
        R"({"success":200,"result":{"classDatas":[{"classDataId":7,"classDataTitle":"讲义","classDataExtension":"PDF",)"
        R"("classDataDownUrl":"http://h/f/a.b.pdf"},{"classDataId":8,"classDataExtension":"pptx","classDataDownUrl":"http://h.cn/noext?a=b.c"}]}})");
    ASSERT_EQ(rows->size(), 2u);
    // The icon follows the extension field only when it is lowercase: "PDF" gets the default icon
    // and "pptx" the ppt icon.
    EXPECT_EQ(rows->at(0).iconName(), QStringLiteral("Default_Ex_default.png"));
    EXPECT_EQ(rows->at(1).iconName(), QStringLiteral("Default_Ex_ppt.png"));
    // The download key is "data" plus the id. The file name is the title, then "--资料", then the
    // extension after the last dot of the address path ("a.b.pdf" gives .pdf). A path without a
    // dot adds none, even though the query has one. A missing title leaves only "--资料".
    const kelo::DownParameter param = rows->at(0).downParameter();
    EXPECT_EQ(param.key, QStringLiteral("data7"));
    EXPECT_EQ(param.fileName, QStringLiteral("讲义--资料.pdf"));
    EXPECT_EQ(param.address, QStringLiteral("http://h/f/a.b.pdf"));
    EXPECT_EQ(rows->at(1).downParameter().fileName, QStringLiteral("--资料"));
    // Materials are asked for ten at a time.
    EXPECT_EQ(classDataListPath("9", 101, 3, 1),
              "class/classDataList?userId=9&classId=101&dataType=3&pageNo=1&pageSize=10");
}
