#include "app/StartOptions.h"
#include "main/ProcessExit.h"
#include "tests/service/FakeOpener.h"

#include <QDir>

#include <gtest/gtest.h>

using kelo::StartOptions;

TEST(StartOptions, CommandLines)
{
    const StartOptions none = StartOptions::parse({});
    EXPECT_TRUE(none.error.isEmpty());
    EXPECT_FALSE(none.help || none.version || none.afterCrash);

    const StartOptions full = StartOptions::parse({"--deploy", "/tmp/d.ini", "--lang", "en", "--version"});
    EXPECT_EQ(full.deployFile, "/tmp/d.ini");
    EXPECT_EQ(full.language, "en");
    EXPECT_TRUE(full.version);
    EXPECT_TRUE(full.error.isEmpty());

    const StartOptions restarted = StartOptions::parse({"/AppCrash", "/x/dump/20240305_080910.dmp"});
    EXPECT_TRUE(restarted.afterCrash);
    EXPECT_TRUE(restarted.error.isEmpty());
    EXPECT_TRUE(restarted.ignored.isEmpty());

    EXPECT_TRUE(StartOptions::parse({"--help"}).help);

    // the autostart entry's flag is not carried into a restart, which is the user's own start
    const StartOptions session = StartOptions::parse({"--autostart", "--lang", "zh"});
    EXPECT_TRUE(session.autostart);
    EXPECT_TRUE(session.error.isEmpty());
    EXPECT_EQ(session.restartArguments(), QStringList({"--lang", "zh"}));
    EXPECT_FALSE(none.autostart);
}

// Only our own "--" options are checked: anything else is set aside and the client starts.
TEST(StartOptions, ArgumentsThatAreNoneOfOursDoNotStopTheStart)
{
    const QStringList started[] = {
        {"/tmp/no-such.gr"},
        {"\"\""},
        {""},
        {"/tmp/lesson.gr", "x"},
        {"-platform", "offscreen", "--lang", "en"},
    };
    for (const QStringList &arguments : started) {
        const StartOptions options = StartOptions::parse(arguments);
        EXPECT_TRUE(options.error.isEmpty()) << arguments.join(' ').toStdString();
        EXPECT_FALSE(options.ignored.isEmpty()) << arguments.join(' ').toStdString();
    }
    const QStringList refused[] = {{"--bogus"}, {"/tmp/no-such.gr", "--x"}, {"--deploy"}, {"--lang"}};
    for (const QStringList &arguments : refused)
        EXPECT_FALSE(StartOptions::parse(arguments).error.isEmpty()) << arguments.join(' ').toStdString();
}

// Signing in as another user starts a new copy: it must come back pointed at the same service, in the same
// language, wherever it is started from.
TEST(StartOptions, ARestartRunsWithTheSameDeploymentAndLanguage)
{
    kelo::testing::FakeOpener starter;
    const StartOptions options = StartOptions::parse({"--deploy", "conf/d.ini", "--lang", "en"});
    kelo::ProcessHooks::application(options.restartArguments(), starter).startNewInstance();
    ASSERT_EQ(starter.starts.size(), 1u);
    EXPECT_EQ(starter.starts[0].arguments,
              QStringList({"--deploy", QDir::current().absoluteFilePath("conf/d.ini"), "--lang", "en"}));

    EXPECT_TRUE(StartOptions::parse({}).restartArguments().isEmpty());
    EXPECT_EQ(StartOptions::parse({"--deploy", "/etc/kelo/d.ini"}).restartArguments(),
              QStringList({"--deploy", "/etc/kelo/d.ini"}));
}
