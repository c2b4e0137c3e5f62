/*
 * Tests how the download folder is chosen between the settings store, the per-user database and
 * the default and fallback folders. The tests also check that a task is refused when no folder can
 * be made, and that the autostart desktop entry is written and removed. Each test starts from an
 * emptied test home with the user "folderuser" selected and an existing "elsewhere/" folder to use
 * as a stored choice.
 */
#include "download/CDbManager.h"
#include "download/CDownManager.h"
#include "download/CRegeditManager.h"
#include "download/DownloadFolder.h"
#include "platform/base/Paths.h"
#include "tests/support/ClientHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

using namespace kelo;

namespace {

class Folder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // emptyTestHome deletes the folder, so the fixture refuses to run unless KELO_HOME names
        // one.
        ASSERT_FALSE(Paths::home().isEmpty()) << "KELO_HOME names the folder this test may empty";
        kelo::testing::emptyTestHome();
        CDbManager::instance().SetUserId("folderuser");
        // The trailing "/" matters because the returned paths are compared with it as plain
        // strings.
        other = (Paths::home() + "elsewhere/").toStdString();
        QDir().mkpath(QString::fromStdString(other));
    }
    void TearDown() override { CDbManager::instance().SetUserId({}); }
    std::string other;
};

} // namespace

// With nothing stored, true makes CheckDownloadPath create the default folder and copy it into
// both the settings store and the database.
TEST_F(Folder, NothingStoredGivesTheDefaultAndWritesItBack)
{
    EXPECT_EQ(DownloadFolder::CheckDownloadPath(true), Paths::defaultDownloadDir().toStdString());
    EXPECT_TRUE(QDir(Paths::defaultDownloadDir()).exists());
    EXPECT_EQ(CRegeditManager::GetRegDownLoadValue(), Paths::defaultDownloadDir().toStdString());
    EXPECT_EQ(CDbManager::instance().GetDownloadPath(), Paths::defaultDownloadDir().toStdString());
}

TEST_F(Folder, WithoutSyncTheDatabaseIsNeitherReadNorWritten)
{
    CDbManager::instance().SaveDownloadPath(other);
    // With false, the database value is ignored and left unchanged, so the default wins even
    // though "other" exists.
    EXPECT_EQ(DownloadFolder::CheckDownloadPath(false), Paths::defaultDownloadDir().toStdString());
    EXPECT_EQ(CDbManager::instance().GetDownloadPath(), other);
}

TEST_F(Folder, TheSettingsStoreWinsAndIsCopiedToTheDatabase)
{
    // The returned and database paths gain the "/", while the settings store keeps the value
    // exactly as it was stored.
    CRegeditManager::SetRegDownLoadValue(other.substr(0, other.size() - 1)); // stored without the "/"
    EXPECT_EQ(DownloadFolder::CheckDownloadPath(true), other);
    EXPECT_EQ(CDbManager::instance().GetDownloadPath(), other);
    EXPECT_EQ(Paths::registry()->value("KeloDownLoad").toString().toStdString(),
              other.substr(0, other.size() - 1));
}

TEST_F(Folder, AFolderWithACommaStaysOneText)
{
    const std::string odd = (Paths::home() + "a,b 'c'/").toStdString();
    QDir().mkpath(QString::fromStdString(odd));
    CRegeditManager::SetRegDownLoadValue(odd);
    EXPECT_EQ(DownloadFolder::CheckDownloadPath(true), odd);
    EXPECT_EQ(CDbManager::instance().GetDownloadPath(), odd);

    // QSettings reads an unquoted value containing commas as a string list, yet the getter is
    // expected to return the whole text.
    QFile conf(Paths::configDir() + "registry.conf"); // written by hand, unquoted
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(QByteArray("[General]\nKeloDownLoad=") + QByteArray::fromStdString(odd) + "\n");
    conf.close();
    EXPECT_EQ(CRegeditManager::GetRegDownLoadValue(), odd);
}

TEST_F(Folder, AStoredFolderThatIsGoneGivesWayToTheDatabasePath)
{
    // The stored settings folder does not exist, so the database path is used and written back to
    // the settings store.
    CRegeditManager::SetRegDownLoadValue((Paths::home() + "deleted/").toStdString());
    CDbManager::instance().SaveDownloadPath(other);
    EXPECT_EQ(DownloadFolder::CheckDownloadPath(true), other);
    EXPECT_EQ(CRegeditManager::GetRegDownLoadValue(), other);
}

TEST_F(Folder, TheFallbackFolderIsUsedWhenTheDefaultCannotBeCreated)
{
    // For a default of "/h/kelo/dl/" the sections are "", "h", "kelo", "dl" and "", so indices 0
    // to -3 give "/h/kelo". A file there stops the default folder from being created.
    const QString parent = Paths::defaultDownloadDir().section('/', 0, -3); // ".../kelo"
    QDir().mkpath(QFileInfo(parent).absolutePath());
    QFile blocker(parent);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    EXPECT_EQ(DownloadFolder::GetDefaultDownloadPath(), Paths::fallbackDownloadDir().toStdString());
}

TEST_F(Folder, ATaskWithoutAFolderIsRefused)
{
    for (const QString &folder : {Paths::defaultDownloadDir(), Paths::fallbackDownloadDir()}) {
        // cleanPath drops the trailing "/", so QFile creates a plain file with the folder's name
        // in each place.
        const QString blocked = QDir::cleanPath(folder); // a file where the folder should be
        QDir().mkpath(QFileInfo(blocked).absolutePath());
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    UserModel user;
    user.userId = "folderuser";
    CDownManager::instance().SetUser(user);
    // The refusal must leave no queued task, no database row and no file under the current
    // directory.
    EXPECT_FALSE(
        CDownManager::instance().AddDownTask("a.pdf", "t1", "http://127.0.0.1:9/a.pdf", {}, {}, 0, 0, 1, {}));
    EXPECT_TRUE(CDownManager::instance().IsDownTaskIdle("t1"));
    EXPECT_TRUE(CDbManager::instance().GetDownRecord("t1").uid.empty());
    EXPECT_TRUE(QDir::current().entryList({"a.pdf"}).isEmpty()); // nothing written to a relative path
}

TEST_F(Folder, AutostartEntryIsWrittenAndDeleted)
{
    ASSERT_TRUE(CRegeditManager::SetAutoStart(true, "/opt/kelo app/bin/kelo"));
    QFile file(Paths::autostartFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    // the installed desktop entry line for line, but for the command that starts this executable hidden
    QFile installed(qEnvironmentVariable("KELO_SOURCE_DIR") + "/packaging/cn.qinghe_edu.kelo.desktop");
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    QStringList expected = QString::fromUtf8(installed.readAll()).split('\n');
    expected.removeIf([](const QString &line) { return line.startsWith("TryExec="); });
    const qsizetype exec = expected.indexOf(QRegularExpression("^Exec=.*"));
    ASSERT_GE(exec, 0);
    expected[exec] = "Exec=\"/opt/kelo app/bin/kelo\" --autostart";
    expected.insert(exec + 1, "X-GNOME-Autostart-enabled=true");
    EXPECT_EQ(text.split('\n'), expected);
    EXPECT_TRUE(CRegeditManager::IsAutoStart());
    ASSERT_TRUE(CRegeditManager::SetAutoStart(false, {}));
    EXPECT_FALSE(QFile::exists(Paths::autostartFile()));
    // Disabling autostart when no entry exists still reports success.
    EXPECT_TRUE(CRegeditManager::SetAutoStart(false, {}));
}
