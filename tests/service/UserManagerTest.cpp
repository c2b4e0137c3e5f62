/*
 * Tests CUserManager, a singleton whose user record is replaced whole by setUser and read back as
 * a copy. It also checks the subject choice, the per-account name maps, the default image names,
 * the version text and the per-account data folder. Every test shares the one instance, so each
 * test sets the state it checks.
 */
#include "service/CUserManager.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

using namespace kelo;

TEST(UserManager, UserIsReplacedAsAWholeAndReadByCopy)
{
    CUserManager &users = CUserManager::instance();
    UserModel first;
    first.userId = "1";
    first.picUrl = "http://img.example/a.png";
    first.tongjiDomainPath = "http://t.example";
    users.setUser(first);
    // Changing the copy leaves the stored record untouched.
    UserModel copy = users.user();
    copy.userId = "changed";
    EXPECT_EQ(users.user().userId, "1");

    UserModel second;
    second.userId = "2";
    // Fields left unset in the new record come back empty instead of being merged from the old
    // record.
    users.setUser(second);
    EXPECT_EQ(users.user().picUrl, "");
    EXPECT_EQ(users.user().tongjiDomainPath, "");
}

TEST(UserManager, ConcurrentReadersSeeWholeRecords)
{
    CUserManager &users = CUserManager::instance();
    std::atomic<bool> torn = false;
    UserModel start;
    start.userId = "start";
    start.ticket = "start-t";
    users.setUser(start);
    // The writer always makes the ticket the id plus "-t". A reader that sees any other pairing
    // has mixed two records. An empty id is skipped so a default record does not count.
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            UserModel u;
            u.userId = std::to_string(i);
            u.ticket = std::to_string(i) + "-t";
            users.setUser(u);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const UserModel u = users.user();
        if (!u.userId.empty() && u.ticket != u.userId + "-t")
            torn = true;
    }
    writer.join();
    EXPECT_FALSE(torn);
}

TEST(UserManager, SubjectPickBelowOneKeepsTheOldValue)
{
    CUserManager &users = CUserManager::instance();
    users.setCurrentSubject(5);
    // Values below one are ignored, while a positive pick replaces the current subject.
    users.pickSubject(0);
    users.pickSubject(-3);
    EXPECT_EQ(users.currentSubject(), 5);
    users.pickSubject(8);
    EXPECT_EQ(users.currentSubject(), 8);
}

TEST(UserManager, NameDirectoryInsertsOnLookup)
{
    CUserManager &users = CUserManager::instance();
    using Map = CUserManager::NameMap;
    // An unknown account gives an empty string. Each map is separate, so a name set in one map is
    // not seen in another for the same account.
    EXPECT_EQ(users.name(Map::DisplayName, "acc1"), QString());
    users.setName(Map::DisplayName, "acc1", QStringLiteral("小明"));
    users.setName(Map::TypeText, "acc1", QStringLiteral("班主任"));
    EXPECT_EQ(users.name(Map::DisplayName, "acc1"), QStringLiteral("小明"));
    EXPECT_EQ(users.name(Map::TypeText, "acc1"), QStringLiteral("班主任"));
    EXPECT_EQ(users.name(Map::AvatarFile, "acc1"), QString());
}

TEST(UserManager, DefaultImagesAndVersion)
{
    using Slot = CUserManager::DefaultImage;
    EXPECT_EQ(CUserManager::defaultImageName(Slot::Avatar), QStringLiteral("Default_header.png"));
    EXPECT_EQ(CUserManager::defaultImageName(Slot::Avatar72), QStringLiteral("Default_header_72x72.png"));
    EXPECT_EQ(CUserManager::defaultImageName(Slot::TeamAvatar), QStringLiteral("Default_team_header.png"));
    EXPECT_EQ(CUserManager::defaultImageName(Slot::MessagePicture), QStringLiteral("Default_msg_img.png"));
    // Must equal the project version the build passes in and consist of four dot-separated
    // numbers.
    EXPECT_EQ(CUserManager::localVersion(), QStringLiteral(KELO_TEST_PROJECT_VERSION));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(CUserManager::localVersion())
                    .hasMatch());
}

TEST(UserManager, UserDataDirNeedsASafeAccount)
{
    CUserManager &users = CUserManager::instance();
    users.setImAccount("stu_42");
    EXPECT_TRUE(users.userDataDir().endsWith(QStringLiteral("KeloDataApp/stu_42/")));
    // An account containing a path part such as ".." gives an empty folder rather than a path
    // built from it.
    users.setImAccount("../x");
    EXPECT_TRUE(users.userDataDir().isEmpty());
}
