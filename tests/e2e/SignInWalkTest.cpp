// The client as a user runs it: the kelo executable against the devserver and its broker, signing in through
// the login window with the demo account and opening the main window, its menu, settings, feedback and about,
// then the class window from the main window's "我的班级" with the course list of the first class and a courseware
// download that finishes.
#include "platform/base/Json.h"
#include "tests/devserver/DevServerProcess.h"
#include "tests/support/AdminClient.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>



namespace {

QString clientLog(const QString &home)
{
    QFile file(home + "/state/Log/KeloClientChat.log");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(SignInWalk, DemoAccountReachesTheMainWindowAndEveryMenuWindow)
{
    kelo::testing::DevServerProcess server;
    ASSERT_TRUE(server.start()) << server.error();
    QTemporaryDir home;
    QTemporaryDir shots;
    QDir().mkpath(home.path() + "/config");
    QFile conf(home.path() + "/config/KeloLogConf.ini");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[global]\ndefault_loglevel=4\n");
    conf.close();

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELO_HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    client.setProcessEnvironment(env);
    client.start(qEnvironmentVariable("KELO_BINARY_DIR") + "/app/kelo",
                 {"--deploy", QString::fromStdString(server.deployFile()), "--demo-walk", shots.path()});
    ASSERT_TRUE(client.waitForFinished(180000)) << clientLog(home.path()).toStdString();
    const QString log = clientLog(home.path());
    ASSERT_EQ(client.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(client.exitCode(), 0) << log.toStdString();
    // The runtime's end: the windows first, the log last, and nothing written after it.
    const QStringList lines = log.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().trimmed().endsWith("log shut down")) << lines.last().toStdString();
    EXPECT_NE(log.indexOf("windows closed"), -1);
    EXPECT_LT(log.indexOf("windows closed"), log.indexOf("IM client ended"));

    for (const char *shot : {"01-login", "02-login-qrcode", "03-signing-in", "04-main", "05-menu", "06-settings",
                             "07-feedback", "08-about", "09-class-window", "10-course-list",
                             "11-courseware-downloaded", "12-class-menu", "13-class-schedule", "14-class-downloads",
                             "14b-class-videos", "14c-class-notices", "14d-class-notice-cards", "14e-class-materials"})
        EXPECT_TRUE(QFile::exists(shots.path() + "/" + shot + ".png")) << shot;
    EXPECT_TRUE(log.contains("login window shown"));
    EXPECT_TRUE(log.contains("main window shown"));
    EXPECT_TRUE(log.contains("class window shown"));
    EXPECT_TRUE(log.contains("Nim Login Succeed."));
    EXPECT_FALSE(log.contains("kelo123")) << "the password reached the log";
    // the course list of the first class, and its first courseware downloaded to the download folder
    EXPECT_TRUE(log.contains("demo: courseware downloaded"));
    const QFileInfo courseware(home.path() + "/downloads/kelo/download/"
                               + QString::fromUtf8("1.1会计概述与基本假设--课件.pptx"));
    EXPECT_TRUE(courseware.exists()) << courseware.filePath().toStdString();
    EXPECT_EQ(courseware.size(), 48 * 1024);

    kelo::testing::AdminClient admin(server);
    const Json::Value signIn = admin.requests("/sso/pc/pc-lg");
    ASSERT_EQ(signIn.size(), 1u);
    EXPECT_NE(kelo::json::textOf(signIn[0], "body").find("m=13800000001"), std::string::npos);
    EXPECT_EQ(admin.requests("/NPcClient/getConfig").size(), 1u);
    const Json::Value classList = admin.requests("/NPcClient/class/classList");
    ASSERT_EQ(classList.size(), 1u); // the class window is made once and asks once
    EXPECT_NE(kelo::json::textOf(classList[0], "query").find("userId=10001"), std::string::npos);
    // the videos, the notices of the first class and the materials the walk showed
    EXPECT_EQ(admin.requests("/NPcClient/video/videoList").size(), 1u);
    EXPECT_EQ(admin.requests("/NPcClient/note/classNoteList").size(), 1u);
    EXPECT_EQ(admin.requests("/NPcClient/class/classDataList").size(), 1u);
    // the sign-in is reported after the user record is stored, so it names the user
    const Json::Value tracked = admin.requests("/track/trackLogin/add");
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_NE(kelo::json::textOf(tracked[0], "query").find("userId=10001"), std::string::npos);
    EXPECT_EQ(admin.requests("/track/trackClassCoursePptDownload/add").size(), 2u); // the signed and the short report

    // what the client kept is the user's alone (the usual umask of the test run notwithstanding)
    const QStringList expected = {"state/Log/KeloClientChat.log", "data/KeloDataApp/10001/user_data.db",
                                  "data/KeloDataApp/stu10001/msglog.db", "data/KeloDataApp/instance",
                                  "state/qrcode"};
    for (const QString &path : expected)
        EXPECT_TRUE(QFileInfo::exists(home.path() + "/" + path)) << path.toStdString();
    const QFileDevice::Permissions groupOrOther(0x0077);
    for (const char *top : {"config", "data", "state"}) {
        EXPECT_FALSE(QFileInfo(home.path() + "/" + top).permissions() & groupOrOther) << top;
        QDirIterator it(home.path() + "/" + top, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.fileName() == "KeloLogConf.ini")
                continue; // written by this test
            EXPECT_FALSE(info.permissions() & groupOrOther) << info.filePath().toStdString();
        }
    }
}
