// The kelo executable started the way a desktop starts it: a second start for the same user and home hands
// over to the running client; a recorded lesson reaches its player from any working directory.
#include "tests/devserver/DevServerProcess.h"
#include "tests/support/ClientHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <csignal>

namespace {

QString keloExecutable()
{
    return qEnvironmentVariable("KELO_BINARY_DIR") + "/app/kelo";
}

using Home = kelo::testing::ClientHome;
using kelo::testing::readAll;
using kelo::testing::waitUntil;

class SingleInstance : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.error(); }

    void TearDown() override
    {
        for (auto &client : clients) {
            client->kill();
            client->waitForFinished(10000);
        }
    }

    QProcess &start(const Home &home, QStringList arguments = {})
    {
        auto client = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KELO_HOME", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        client->setProcessEnvironment(env);
        client->start(keloExecutable(), QStringList {"--deploy", QString::fromStdString(server.deployFile())} + arguments);
        EXPECT_TRUE(client->waitForStarted(30000));
        clients.push_back(std::move(client));
        return *clients.back();
    }

    // Starts a client and waits for its login window.
    void startRunning(const Home &home, int shownBefore = 0)
    {
        start(home);
        ASSERT_TRUE(waitUntil([&] { return home.count("login window shown") > shownBefore; }))
            << home.log().toStdString();
    }

    kelo::testing::DevServerProcess server;
    std::vector<std::unique_ptr<QProcess>> clients;
};

// Still running: has not ended by now.
bool running(QProcess &process)
{
    return process.state() == QProcess::Running && !process.waitForFinished(0);
}

} // namespace

TEST_F(SingleInstance, ASecondStartBringsTheRunningClientForwardAndEnds)
{
    Home home;
    startRunning(home);
    QProcess &second = start(home);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return home.count("asked this client to come forward") == 1; }))
        << home.log().toStdString();
    EXPECT_EQ(home.count("login window shown"), 1) << "the second start opened a window of its own";
    EXPECT_TRUE(running(*clients.front()));
}

TEST_F(SingleInstance, AnotherHomeRunsAClientOfItsOwn)
{
    Home first;
    Home second;
    startRunning(first);
    startRunning(second);
    EXPECT_TRUE(running(*clients.front()));
    EXPECT_EQ(first.count("come forward"), 0);
}

// A client killed without a chance to clean up leaves its socket behind; the next start runs.
TEST_F(SingleInstance, ASocketLeftByAKilledClientDoesNotStopTheNextStart)
{
    Home home;
    startRunning(home);
    clients.front()->kill();
    ASSERT_TRUE(clients.front()->waitForFinished(10000));
    startRunning(home, 1);
    EXPECT_TRUE(running(*clients.back()));
}

// The restart after a crash replaces the running client's place instead of handing over to it.
TEST_F(SingleInstance, TheRestartAfterACrashStartsItsOwnClient)
{
    Home home;
    startRunning(home);
    start(home, {"/AppCrash", home.path() + "/state/dump/20240305_080910.dmp"});
    ASSERT_TRUE(waitUntil([&] { return home.count("login window shown") == 2; })) << home.log().toStdString();
    // from now on the restarted client is the one a further start hands over to
    QProcess &third = start(home);
    ASSERT_TRUE(third.waitForFinished(60000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return home.count("asked this client to come forward") == 1; }));
    EXPECT_EQ(home.count("login window shown"), 2);
}

// The installed layout (bin/kelo, share/kelo/players/...) started from an unrelated working directory.
TEST(LessonHandOff, FindsThePlayerUnderTheInstalledDataFolderFromAnyWorkingDirectory)
{
    QTemporaryDir install;
    const QString bin = install.path() + "/bin/kelo";
    ASSERT_TRUE(QDir().mkpath(install.path() + "/bin"));
    ASSERT_TRUE(QDir().mkpath(install.path() + "/share/kelo/players"));
    ASSERT_TRUE(QFile::copy(keloExecutable(), bin));
    const QString played = install.path() + "/played";
    const QString player = install.path() + "/share/kelo/players/grplayer";
    QFile script(player);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QString("#!/bin/sh\nprintf '%s' \"$1\" > '%1.part' && mv '%1.part' '%1'\n").arg(played).toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QTemporaryDir lessons;
    const QString lesson = lessons.path() + "/第1讲 lesson.gr";
    QFile(lesson).open(QIODevice::WriteOnly);

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("KELO_DATA_DIR");
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(lessons.path());
    client.start(bin, {lesson});
    ASSERT_TRUE(client.waitForFinished(60000));
    EXPECT_EQ(client.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(played); })) << "the player was not started";
    EXPECT_EQ(readAll(played), lesson);
}
