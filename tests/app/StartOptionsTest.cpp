#include "app/StartOptions.h"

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

    EXPECT_TRUE(StartOptions::parse({"--help"}).help);
    EXPECT_FALSE(StartOptions::parse({"--deploy"}).error.isEmpty());
    EXPECT_FALSE(StartOptions::parse({"--bogus"}).error.isEmpty());
    EXPECT_FALSE(StartOptions::parse({"/tmp/lesson.gr", "x"}).error.isEmpty());
}
