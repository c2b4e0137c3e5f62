/*
 * Checks UserSettings and InstallSettings against the stores they write: user values against
 * CDbManager's getters for the signed-in user, install values against Paths::registry() and the
 * autostart file. Before each test the fixture empties the test home, sets a user id and records
 * every changed signal. Each test can then assert which keys were announced, in what order and how
 * often.
 */
#include "download/CDbManager.h"
#include "download/InstallSettings.h"
#include "download/UserSettings.h"
#include "platform/base/Paths.h"
#include "tests/support/ClientHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>

using namespace kelo;

namespace {

class Settings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kelo::testing::emptyTestHome();
        CDbManager::instance().SetUserId("settingsuser");
        // receiver is the connection context, so these connections end with the fixture and a
        // later test never pushes into this fixture's vectors.
        QObject::connect(&UserSettings::instance(), &UserSettings::changed, &receiver,
                         [this](UserSettings::Key key) { userChanges.push_back(key); });
        QObject::connect(&InstallSettings::instance(), &InstallSettings::changed, &receiver,
                         [this](InstallSettings::Key key) { installChanges.push_back(key); });
    }
    // Clears the user id so the next test starts with none until SetUp sets it.
    void TearDown() override { CDbManager::instance().SetUserId({}); }
    QObject receiver;
    std::vector<UserSettings::Key> userChanges;
    std::vector<InstallSettings::Key> installChanges;
};

} // namespace

// Every write lands in the store's own format and is announced once; writing the stored value again is no change.
TEST_F(Settings, UserValuesAreStoredAndAnnouncedOnce)
{
    UserSettings &settings = UserSettings::instance();
    // An emptied home gives sound on by default.
    EXPECT_TRUE(settings.soundOn());
    // Writing true again is no change and announces nothing; the first false is the only Sound
    // change and the repeated false is none.
    settings.setSoundOn(true);
    settings.setSoundOn(false);
    settings.setSoundOn(false);
    settings.setHideOnClose(false);
    settings.setStartWithSession(false);
    settings.setDownloadFolder("/data/lessons/");
    EXPECT_FALSE(CDbManager::instance().GetSoundStart());
    EXPECT_FALSE(CDbManager::instance().GetWinHide());
    EXPECT_FALSE(CDbManager::instance().GetWinStart());
    EXPECT_EQ(CDbManager::instance().GetDownloadPath(), "/data/lessons/");
    using K = UserSettings::Key;
    // One entry per key, in write order, with no duplicate for the repeated writes.
    EXPECT_EQ(userChanges, (std::vector {K::Sound, K::HideOnClose, K::StartWithSession, K::DownloadFolder}));
}

TEST_F(Settings, InstallationValuesFollowTheStoreAndTheEntry)
{
    InstallSettings &settings = InstallSettings::instance();
    // An emptied home has no autostart entry.
    EXPECT_FALSE(settings.autoStart());
    ASSERT_TRUE(settings.setAutoStart(true, "/opt/kelo/bin/kelo"));
    EXPECT_TRUE(QFile::exists(Paths::autostartFile()));
    EXPECT_TRUE(settings.autoStart());
    // The repeated enable still succeeds but must not announce AutoStart a second time.
    ASSERT_TRUE(settings.setAutoStart(true, "/opt/kelo/bin/kelo"));
    settings.setDownloadFolder("/data/lessons/");
    settings.setDownloadFolder("/data/lessons/");
    // The install folder lands under the registry key "KeloDownLoad".
    EXPECT_EQ(Paths::registry()->value("KeloDownLoad").toString(), "/data/lessons/");
    using K = InstallSettings::Key;
    EXPECT_EQ(installChanges, (std::vector {K::AutoStart, K::DownloadFolder}));
}

// The queue's settings: 3 at once, no limit and resuming by default; the count stays within 1–10, also when
// the store holds something else.
TEST_F(Settings, QueueValuesHaveDefaultsAndBounds)
{
    InstallSettings &settings = InstallSettings::instance();
    EXPECT_EQ(settings.maxDownloads(), 3);
    EXPECT_EQ(settings.speedLimitKBps(), 0);
    EXPECT_TRUE(settings.resumeDownloads());
    // 0 is clamped up to the lower bound, 1.
    settings.setMaxDownloads(0);
    EXPECT_EQ(settings.maxDownloads(), 1);
    settings.setMaxDownloads(99);
    EXPECT_EQ(settings.maxDownloads(), 10);
    // A value that does not read as a number falls back to the default of 3.
    Paths::registry()->setValue("downloads/maxRunning", "many");
    EXPECT_EQ(settings.maxDownloads(), 3);
    // A negative limit reads back as 0, meaning no limit.
    settings.setSpeedLimitKBps(-5);
    EXPECT_EQ(settings.speedLimitKBps(), 0);
    settings.setResumeDownloads(false);
    EXPECT_FALSE(settings.resumeDownloads());
    using K = InstallSettings::Key;
    // Two MaxDownloads entries, one for 0 to 1 and one for 99 to 10, and none for the speed limit,
    // whose clamped 0 is already the stored value.
    EXPECT_EQ(installChanges, (std::vector {K::MaxDownloads, K::MaxDownloads, K::ResumeDownloads}));
}
