// The main window's, tray's and settings' decisions that need no widget.
#include "main/CSystemSetWnd.h"
#include "main/ForcedSignOut.h"
#include "main/MainWindowData.h"
#include "main/ProcessExit.h"
#include "main/Sounds.h"
#include "main/TrayLogic.h"
#include "service/Encoding.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace kelo;

namespace {

// The command as the service sends it: the JSON text URL-encoded, with "msg" URL-encoded inside.
std::string command(const std::string &res, const std::string &msg, const std::string &ticket)
{
    // The message is percent-encoded twice: once inside the JSON, then again with the whole JSON
    // text. For "a+b" the '+' goes to "%2B" and then "%252B". The check on the returned message
    // expects "密码已修改 a+b" back unchanged, so the reader must undo both layers and must not turn a
    // '+' into a space.
    return urlEncode(R"({"res":")" + res + R"(","msg":")" + urlEncode(msg) + R"(","logoutTicket":")" + ticket
                     + R"("})");
}

} // namespace

// A sign-out is expected only for "logout" and "uppwd" commands whose logoutTicket equals the
// current ticket, and only when that ticket is non-empty.
TEST(ForcedSignOut, EndsOnlyTheCurrentTicketsSession)
{
    // what names the case in the failure output, content is the text as received, ticket is the
    // current session's ticket, and ends tells whether a sign-out must be read.
    struct Case
    {
        const char *what;
        std::string content;
        std::string ticket;
        bool ends;
    };
    // Two empty tickets are equal yet must not end a session. Chat text with a bare "%" must be
    // neither misread nor rejected with an error. The "stray percent" case is encoded only once,
    // so its msg decodes to "%zz", which is not valid percent-encoding. JSON that was never
    // encoded is still accepted.
    const Case cases[] = {
        {"logout", command("logout", "您的账号已在后台被强制下线", "TK1"), "TK1", true},
        {"password changed", command("uppwd", "密码已修改 a+b", "TK1"), "TK1", true},
        {"an older ticket", command("logout", "x", "TK0"), "TK1", false},
        {"no current ticket", command("logout", "x", ""), "", false},
        {"another command", command("notice", "x", "TK1"), "TK1", false},
        {"plain chat text", "hello 100%", "TK1", false},
        {"a stray percent",
         "%7B%22res%22%3A%22logout%22%2C%22logoutTicket%22%3A%22TK1%22%2C%22msg%22%3A%22%25zz%22%7D", "TK1",
         true},
        {"not encoded at all", R"({"res":"logout","msg":"bye","logoutTicket":"TK1"})", "TK1", true},
    };
    // c.what is streamed into each expectation so a failure names its case.
    for (const Case &c : cases) {
        const auto result = readForcedSignOut(c.content, c.ticket);
        EXPECT_EQ(result.has_value(), c.ends) << c.what;
    }
    EXPECT_EQ(readForcedSignOut(command("uppwd", "密码已修改 a+b", "TK1"), "TK1")->message,
              QString::fromUtf8("密码已修改 a+b"));
    // A "%" that starts no valid escape stays literal, so the message is "%zz" rather than an
    // empty or shortened text.
    EXPECT_EQ(readForcedSignOut(cases[6].content, "TK1")->message, QStringLiteral("%zz"));
}

TEST(SensitiveWords, KeywordsInOrderOnlyOnSuccess)
{
    // The path is relative and carries the user id as a query parameter.
    EXPECT_EQ(mainwin::sensitiveWordsPath("10001"), "class/getKeyWords?userId=10001");
    // "success" is given here as the string "200", and the third entry has no "keyword". It still
    // yields an empty string in its place, so the list keeps the order and count of liveKeywords.
    const auto words = mainwin::readSensitiveWords(
        true,
        R"({"success":"200","result":{"liveKeywords":[{"keyword":"微信"},{"keyword":"QQ群"},{"id":3}]}})");
    ASSERT_TRUE(words);
    EXPECT_EQ(*words, (QStringList {QString::fromUtf8("微信"), QStringLiteral("QQ群"), QString()}));
    // A success reply without liveKeywords gives an empty list, not a failure.
    EXPECT_EQ(mainwin::readSensitiveWords(true, R"({"success":200,"result":{}})"), QStringList());
    // Any status other than 200, text that is not JSON, or a failed request (the first argument
    // false) gives no list at all.
    EXPECT_FALSE(mainwin::readSensitiveWords(true, R"({"success":500,"result":{"liveKeywords":[]}})"));
    EXPECT_FALSE(mainwin::readSensitiveWords(true, "<html>"));
    EXPECT_FALSE(mainwin::readSensitiveWords(false, R"({"success":200,"result":{"liveKeywords":[]}})"));
}

TEST(MainWindowData, AvatarCacheIsTheAddressDigestInRes)
{
    // The cache file is the user's folder, then "res/", then the MD5 of the URL in hex. The folder
    // is passed with its trailing slash.
    EXPECT_EQ(mainwin::avatarCacheFile("/d/KeloDataApp/stu1/", "http://img/a.png"),
              "/d/KeloDataApp/stu1/res/" + QString::fromStdString(md5Hex("http://img/a.png")));
    EXPECT_EQ(QString::fromStdString(md5Hex("http://img/a.png")).size(), 32);
    // An empty folder or an empty URL gives an empty path, so no file is looked up.
    EXPECT_TRUE(mainwin::avatarCacheFile({}, "http://img/a.png").isEmpty());
    EXPECT_TRUE(mainwin::avatarCacheFile("/d/", "").isEmpty());
    // An empty personal line falls back to the fixed slogan. Any other text is shown as it is.
    EXPECT_EQ(mainwin::personalLine({}), QString::fromUtf8("在青禾，重塑你的职业未来"));
    EXPECT_EQ(mainwin::personalLine(QStringLiteral("加油")), QStringLiteral("加油"));
}

// The main window grows for the team list as far as the work area leaves room, and sits lower only when
// there is room for it.
TEST(MainWindow, TeamListGrowthFitsTheWorkArea)
{
    struct Case
    {
        int workArea, growth, windowHeight, topGap;
    };
    // With a 700-pixel window, the growth stays between 40 and 240 and otherwise fills the room
    // above 740. For example, 870 − 740 = 130. The gap is half the spare height, at most 40: 110
    // spare gives 40, 40 spare gives 20, and 30 spare gives 15. It is 0 when the window (740) is
    // taller than the area (600).
    for (const Case c : {Case {1050, 240, 940, 40}, Case {870, 130, 830, 20}, Case {770, 40, 740, 15},
                         Case {600, 40, 740, 0}}) {
        const int growth = mainwin::teamListGrowth(c.workArea, 700);
        EXPECT_EQ(growth, c.growth) << c.workArea;
        EXPECT_EQ(700 + growth, c.windowHeight) << c.workArea;
        EXPECT_EQ(mainwin::placedTopGap(c.workArea, 700 + growth), c.topGap) << c.workArea;
    }
}

TEST(TrayPopup, GeometryFollowsTheCursorAndTheWorkArea)
{
    const QRect area(0, 0, 1920, 1040); // a panel of 40 pixels at the bottom
    // One row is 114 pixels high and 220 wide. The popup is centred on the cursor, so 800 − 110 =
    // 690, and its bottom rests on the work area's bottom at 1040.
    EXPECT_EQ(tray::popupGeometry(1, {800, 1060}, area), QRect(690, 1040 - 114, 220, 114));
    EXPECT_EQ(tray::popupGeometry(12, {800, 1060}, area).height(), 510)
        << "ten rows at most; the list scrolls";
    // Centring on 1870 would end at 1980, past 1920. The popup is moved left to 1690, ending 10
    // pixels inside the edge. At 1779 it ends at 1889, so it stays centred.
    EXPECT_EQ(tray::popupGeometry(3, {1870, 1060}, area).x(), 1920 - 230) << "50 pixels from the right edge";
    EXPECT_EQ(tray::popupGeometry(3, {1779, 1060}, area).x(), 1779 - 110) << "141 pixels from the edge";
    // Centring on x = 20 would start at −90, so the popup is clamped to the area's left edge.
    EXPECT_EQ(tray::popupGeometry(3, {20, 1060}, area).x(), 0) << "kept on the screen";
    // With the panel at the top, the popup's top is the work area's top (28), not a point above
    // the cursor.
    EXPECT_EQ(tray::popupGeometry(2, {800, 5}, QRect(0, 28, 1920, 1052)).topLeft(), QPoint(690, 28))
        << "a panel at the top";
}

TEST(TrayPopup, NamesAvatarsAndTheSoundItem)
{
    // Positional fields: session id, session type (1 is a team), stored name, avatar, unread
    // count.
    UnreadSession team {"T1", 1, QStringLiteral("entry"), {}, 2};
    UnreadSession person {"p1", 0, {}, QStringLiteral("/a.png"), 1};
    // For a team, a name passed in wins over the stored one. With neither, the fixed group caption
    // is used.
    EXPECT_EQ(tray::entryName(team, QStringLiteral("班级群")), QStringLiteral("班级群"));
    EXPECT_EQ(tray::entryName(team, {}), QStringLiteral("entry"));
    team.name.clear();
    EXPECT_EQ(tray::entryName(team, {}), QString::fromUtf8("来自青禾群组"));
    // A person's entry shows the teacher caption whatever name is passed.
    EXPECT_EQ(tray::entryName(person, QStringLiteral("ignored")), QString::fromUtf8("来自青禾老师"));
    EXPECT_EQ(tray::entryAvatar(team), QStringLiteral("Default_team_header.png"));
    EXPECT_EQ(tray::entryAvatar(person), QStringLiteral("/a.png"));
    EXPECT_EQ(tray::popupCaption(3), QString::fromUtf8("新消息(3)"));
    EXPECT_EQ(tray::soundMenuLabel(true), QString::fromUtf8("关闭声音"));
    EXPECT_EQ(tray::soundMenuLabel(false), QString::fromUtf8("打开声音"));
    EXPECT_EQ(tray::trayTip("青禾直播课堂", 0), QString::fromUtf8("青禾直播课堂"));
    // The download count is added on a second line only when it is above zero.
    EXPECT_EQ(tray::trayTip("青禾直播课堂", 3), QString::fromUtf8("青禾直播课堂\n3 个下载中"));
}

TEST(TrayPopup, ChatMessagesOfOthersCountPerSession)
{
    im::ImMessage msg;
    msg.sessionId = "T1";
    msg.sessionType = im::SessionType::Team;
    msg.sender = "teacher1";
    msg.type = im::kMsgText;
    EXPECT_TRUE(tray::countsAsUnread(msg, "stu1"));
    std::vector<UnreadSession> list;
    // unreadAfter returns the updated entry and does not change the list, so the caller stores it.
    list.push_back(tray::unreadAfter(list, msg, QStringLiteral("班级群"), {}));
    EXPECT_EQ(list[0].unreadCount, 1);
    EXPECT_EQ(list[0].sessionType, 1);
    // The session is already in the list, so its count rises from 1 to 2.
    const UnreadSession second = tray::unreadAfter(list, msg, {}, {});
    EXPECT_EQ(second.unreadCount, 2);
    EXPECT_EQ(second.name, QStringLiteral("班级群")) << "an unknown name keeps the one it had";

    // Messages sent by the signed-in user, commands from the service and notifications never count
    // as unread.
    im::ImMessage mine = msg;
    mine.sender = "stu1";
    im::ImMessage command = msg;
    command.fromService = true;
    im::ImMessage notification = msg;
    notification.type = im::kMsgNotification;
    EXPECT_FALSE(tray::countsAsUnread(mine, "stu1"));
    EXPECT_FALSE(tray::countsAsUnread(command, "stu1"));
    EXPECT_FALSE(tray::countsAsUnread(notification, "stu1"));
}

TEST(Settings, FolderGetsOneTrailingSeparator)
{
    // A separator is added only when the path lacks one, and a backslash counts as one too, so "/"
    // and "C:\\" come back unchanged.
    EXPECT_EQ(CSystemSetWnd::withTrailingSeparator("/home/u/dl"), "/home/u/dl/");
    EXPECT_EQ(CSystemSetWnd::withTrailingSeparator("/"), "/");
    EXPECT_EQ(CSystemSetWnd::withTrailingSeparator("C:\\"), "C:\\");
    EXPECT_EQ(CSystemSetWnd::withTrailingSeparator("/home/u/dl/"), "/home/u/dl/");
}

TEST(Sounds, TwoShortWavesInTheResources)
{
    for (const Sounds::Sound sound : {Sounds::Sound::Offline, Sounds::Sound::Online}) {
        ASSERT_TRUE(Sounds::available(sound));
        // The sound's enum value is the file's name in the resources.
        QFile file(QStringLiteral(":/sounds/%1.wav").arg(int(sound)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray wave = file.readAll();
        // A WAVE file begins with "RIFF", then a 4-byte size, then "WAVEfmt " at offset 8.
        EXPECT_TRUE(wave.startsWith("RIFF") && wave.mid(8, 8) == "WAVEfmt ");
        EXPECT_GT(wave.size(), 10000) << "a sound, not silence";
        EXPECT_LT(wave.size(), 100000) << "short";
    }
}

// A player this client started ends; a process id that now belongs to another program is left alone.
TEST(Players, OnlyTheStartedPlayerProgramsEnd)
{
    QProcess player;
    // A real process is needed so the check on the program's path and the signal can both be
    // tried.
    player.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(player.waitForStarted());
    const qint64 pid = player.processId();
    // The path /bin/sleep is not in the allowed list, so nothing is ended within the 200 ms.
    EXPECT_EQ(
        endStartedPlayers({pid}, {QStringLiteral("/usr/bin/not-a-player")}, std::chrono::milliseconds(200)),
        0);
    // Signal 0 only checks that the process id still exists.
    EXPECT_EQ(::kill(pid_t(pid), 0), 0) << "still running";
    // The id −1 is skipped and only the sleep process is ended, so the count is 1.
    EXPECT_EQ(endStartedPlayers({pid, -1}, {QStringLiteral("/bin/sleep")}, std::chrono::milliseconds(2000)),
              1);
    EXPECT_TRUE(player.waitForFinished(5000));
    // A process ended by a signal is reported by QProcess as a crash, not a normal exit.
    EXPECT_EQ(player.exitStatus(), QProcess::CrashExit) << "ended by a signal";
}
