/*
 * Drives the CSessionManager singleton with a fake opener that records addresses and program
 * starts instead of acting on them. Before each test the fixture sets a signing key and two player
 * programs written into a temporary folder, then installs a user with a ticket and a sign-on
 * domain. It also hands the opener to the singleton, and TearDown detaches it again because the
 * opener dies with the fixture. The tests cover which addresses may open, how the sign-on opener
 * address is built and logged, messenger links, local files, recording players, and the
 * unread-session and chat-window lists.
 */
#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "tests/service/FakeOpener.h"
#include "tests/service/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelo;
using kelo::testing::FakeOpener;

namespace {

class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DeploySettings settings;
        settings.setValue(QStringLiteral("security/signingKey"), QStringLiteral("0123456789abcdefghi"));
        // The players are real files written into the folder, because playRecording refuses a
        // player path that does not exist.
        settings.setValue(QStringLiteral("players/gr"), makeProgram(QStringLiteral("GenseePlayer")));
        settings.setValue(QStringLiteral("players/ccr"), makeProgram(QStringLiteral("ccrplayer")));
        DeploySettings::setCurrent(settings);
        UserModel user;
        user.userId = "42";
        user.ticket = "TK-9";
        user.ssoDomain = "https://sso.example/";
        CUserManager::instance().setUser(user);
        CSessionManager::instance().setOpener(&opener);
    }
    void TearDown() override { CSessionManager::instance().setOpener(nullptr); }

    // makeProgram writes a small executable script and makeFile a plain file. Both return the path
    // inside the temporary folder.
    QString makeProgram(const QString &name) { return kelo::testing::writeFile(dir.filePath(name), true); }
    QString makeFile(const QString &name) { return kelo::testing::writeFile(dir.filePath(name)); }
    std::vector<std::string> openedUrls() const
    {
        std::vector<std::string> urls;
        // FullyEncoded keeps every escape as sent, so the tests compare exact percent-escapes.
        for (const QUrl &url : opener.urls)
            urls.push_back(url.toString(QUrl::FullyEncoded).toStdString());
        return urls;
    }

    QTemporaryDir dir;
    FakeOpener opener;
    CSessionManager &session = CSessionManager::instance();
};

} // namespace

TEST_F(SessionTest, OpenerAddressEscapesTheTargetAndSignsItRaw)
{
    // Surrounding spaces, tab and CR LF are trimmed. The target goes into rl escaped in the
    // address but raw in the signed text, and it comes after tc and ud.
    EXPECT_TRUE(session.SafeOpenUrl(QStringLiteral(" \t http://web.example/hw?a=1&b=2\r\n")));
    // signature: MD5 of "rl=http://web.example/hw?a=1&b=2&tc=TK-9&ud=42" + key, computed outside the project
    EXPECT_EQ(openedUrls(),
              std::vector<std::string> {"https://sso.example/uc/pc-op-web?tc=TK-9&ud=42"
                                        "&rl=http://web.example/hw%3Fa%3D1%26b%3D2"
                                        "&signature=896eb9c2de5d0a6341124706b1e4bff5"});
}

TEST_F(SessionTest, WithoutTicketOpensTheTrimmedAddress)
{
    // With true as the second argument, the trimmed address opens directly without the sign-on
    // opener. Scheme and host come out in lower case, while the path and query keep their case.
    EXPECT_TRUE(session.SafeOpenUrl(QStringLiteral("  HTTPS://Help.Example/faq?q=1&r=2  "), true));
    EXPECT_EQ(openedUrls(), std::vector<std::string> {"https://help.example/faq?q=1&r=2"});
}

TEST_F(SessionTest, OnlyWebAddressesOpen)
{
    // Each address is refused both directly and through the sign-on opener. This includes a web
    // scheme with no host and a bare local path.
    for (const char *address :
         {"file:///etc/passwd", "javascript:alert(1)", "ftp://f.example/a", "smb://host/share", "/etc/passwd",
          "", "http://", "data:text/html,<b>x</b>"}) {
        EXPECT_FALSE(session.SafeOpenUrl(QString::fromUtf8(address), true)) << address;
        EXPECT_FALSE(session.SafeOpenUrl(QString::fromUtf8(address))) << address;
    }
    EXPECT_TRUE(opener.urls.empty());
}

TEST_F(SessionTest, OpenerItselfMustBeAWebAddress)
{
    UserModel user = CUserManager::instance().user();
    // An empty sign-on domain, or one whose scheme is not a web scheme, blocks even a valid
    // target.
    user.ssoDomain = "";
    CUserManager::instance().setUser(user);
    EXPECT_FALSE(session.SafeOpenUrl(QStringLiteral("http://web.example/hw")));
    user.ssoDomain = "javascript:x//";
    CUserManager::instance().setUser(user);
    EXPECT_FALSE(session.SafeOpenUrl(QStringLiteral("http://web.example/hw")));
    EXPECT_TRUE(opener.urls.empty());
}

TEST_F(SessionTest, OpenLogLinesDoNotCarryTheTicket)
{
    QTemporaryDir logDir;
    log::Config config;
    config.maxSeverity = int(log::Severity::Verbose);
    config.folder = logDir.path() + QLatin1Char('/');
    ASSERT_TRUE(log::init(config));
    session.SafeOpenUrl(QStringLiteral("http://web.example/hw?a=1"));
    // This call is refused for its scheme, yet the ticket it carries must not reach the log
    // either.
    session.SafeOpenUrl(QStringLiteral("ftp://web.example/?tc=TK-9"));
    log::flush();
    log::shutdown();
    QFile file(config.folder + QStringLiteral("KeloClientChat.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("CSessionManager::SafeOpenUrl"));
    // The opener address is logged, but the ticket value must be absent from the whole file.
    EXPECT_TRUE(text.contains("] Open URL:[https://sso.example/uc/pc-op-web?tc="));
    EXPECT_FALSE(text.contains("TK-9"));
}

TEST_F(SessionTest, MessengerLinkNeedsFiveToTwelveDigits)
{
    // The number must be 5 to 12 digits and nothing else. The extra text is appended after it
    // unchanged.
    EXPECT_TRUE(session.openMessengerLink("12345", "&site=qinghe&menu=yes"));
    EXPECT_TRUE(session.openMessengerLink("123456789012", ""));
    // Refused in turn: too short, too long, a letter, empty, trailing text, and a leading sign.
    for (const char *number : {"1234", "1234567890123", "12a45", "", "12345&x=javascript:1", "+12345"})
        EXPECT_FALSE(session.openMessengerLink(number, "")) << number;
    EXPECT_EQ(openedUrls(),
              (std::vector<std::string> {"tencent://message/?uin=12345&site=qinghe&menu=yes",
                                         "tencent://message/?uin=123456789012"}));
}

TEST_F(SessionTest, DocumentsAndPicturesOpenAsLocalFiles)
{
    const QString pdf = makeFile(QStringLiteral("notes 1.pdf"));
    // A local path is trimmed and opened as a file URL, and a web address passes through
    // unchanged. A missing file or a non-web scheme is refused.
    EXPECT_TRUE(session.openDocument(QStringLiteral("  ") + pdf + QStringLiteral(" ")));
    EXPECT_TRUE(session.openDocument(QStringLiteral("https://web.example/a.pdf")));
    EXPECT_FALSE(session.openDocument(dir.filePath(QStringLiteral("missing.pdf"))));
    EXPECT_FALSE(session.openDocument(QStringLiteral("javascript:alert(1)")));
    EXPECT_TRUE(session.showPicture(pdf));
    EXPECT_FALSE(session.showPicture(dir.filePath(QStringLiteral("missing.png"))));
    ASSERT_EQ(opener.urls.size(), 3u);
    EXPECT_EQ(opener.urls[0], QUrl::fromLocalFile(pdf));
    EXPECT_EQ(opener.urls[1], QUrl(QStringLiteral("https://web.example/a.pdf")));
    EXPECT_EQ(opener.urls[2], QUrl::fromLocalFile(pdf));
}

TEST_F(SessionTest, RecordingsGoToTheirPlayerWithAnArgumentList)
{
    // Names with spaces, a semicolon and quotes must reach the player as a single list element.
    const QString gr = makeFile(QStringLiteral("lesson one; rm -rf.gr"));
    const QString ccr = makeFile(QStringLiteral("lesson \"two\".ccr"));
    const QString upper = makeFile(QStringLiteral("lesson.GR"));
    EXPECT_TRUE(session.playRecording(gr));
    EXPECT_TRUE(session.playRecording(ccr));
    // The extension check is case-sensitive, so an existing .GR file is refused.
    EXPECT_FALSE(session.playRecording(upper));
    EXPECT_FALSE(session.playRecording(dir.filePath(QStringLiteral("missing.gr"))));
    ASSERT_EQ(opener.starts.size(), 2u);
    const DeploySettings settings = DeploySettings::current();
    EXPECT_EQ(opener.starts[0].program, settings.grPlayer());
    EXPECT_EQ(opener.starts[0].arguments, QStringList {gr});
    EXPECT_EQ(opener.starts[1].program, settings.ccrPlayer());
    // The ccr player takes its file as file=path, while the gr player takes the bare path.
    EXPECT_EQ(opener.starts[1].arguments, QStringList {QStringLiteral("file=") + ccr});
    // Each player that was started is remembered by the manager.
    EXPECT_EQ(session.startedPlayers().size(), 2u);
}

TEST_F(SessionTest, MissingPlayerStartsNothing)
{
    DeploySettings settings = DeploySettings::current();
    settings.setValue(QStringLiteral("players/gr"), dir.filePath(QStringLiteral("no-player")));
    DeploySettings::setCurrent(settings);
    EXPECT_FALSE(session.playRecording(makeFile(QStringLiteral("a.gr"))));
    EXPECT_TRUE(opener.starts.empty());
}

// Setting an entry for a session id that is already listed replaces it in place. It keeps its
// first position and takes the new count of 3.
TEST(SessionLists, UnreadSessionsKeepOneEntryPerSession)
{
    CSessionManager &session = CSessionManager::instance();
    session.clearUnreadSessions();
    session.setUnreadSession({"t1", 1, QStringLiteral("一班"), {}, 1});
    session.setUnreadSession({"p2", 0, QStringLiteral("王"), {}, 1});
    session.setUnreadSession({"t1", 1, QStringLiteral("一班"), {}, 3});
    auto list = session.unreadSessions();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].sessionId, "t1");
    EXPECT_EQ(list[0].unreadCount, 3);
    session.removeUnreadSession("t1");
    list = session.unreadSessions();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].sessionId, "p2");
}

// Deleting the window clears its entry, so a closed chat gives null, the same as an id that was
// never set.
TEST(SessionLists, ClosedChatWindowDropsOut)
{
    CSessionManager &session = CSessionManager::instance();
    auto *window = new QObject;
    session.setChatWindow("t1", window);
    EXPECT_EQ(session.chatWindow("t1"), window);
    delete window;
    EXPECT_EQ(session.chatWindow("t1"), nullptr);
    EXPECT_EQ(session.chatWindow("unknown"), nullptr);
}
