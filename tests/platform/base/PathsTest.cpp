/*
 * Tests where Paths puts the client's writable files and folders under KELO_HOME, which user ids
 * may name a folder, how DeploySettings reads and judges a deployment file, and that the client's
 * own folders end up open to their owner alone. KELO_HOME is set with qputenv for the whole
 * process, so each test that relies on it sets it first.
 */
#include "platform/base/DeploySettings.h"
#include "platform/base/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kelo::DeploySettings;
using kelo::Paths;

TEST(Paths, KeloHomeHoldsEveryWritableLocation)
{
    QTemporaryDir dir;
    qputenv("KELO_HOME", dir.path().toUtf8());
    const QString home = dir.path() + "/";
    for (const QString &p : {Paths::keloIniFile(), Paths::logConfFile(), Paths::defaultLogDir(), Paths::dumpDir(),
                             Paths::updateBoxDir(), Paths::imDataRoot(), Paths::defaultDownloadDir(),
                             Paths::fallbackDownloadDir(), Paths::autostartFile()})
        EXPECT_TRUE(p.startsWith(home)) << p.toStdString();
    EXPECT_EQ(Paths::keloIniFile(), home + "config/kelo.ini");
    EXPECT_EQ(Paths::defaultLogDir(), home + "state/Log/");
    EXPECT_EQ(Paths::dumpDir(), home + "state/dump/");
    EXPECT_EQ(Paths::userDataDir("stu_1"), home + "data/KeloDataApp/stu_1/");
    EXPECT_EQ(Paths::autostartFile(), home + "config/autostart/KELO_CLIENT.desktop");
}

TEST(Paths, UnsafeIdsNameNoFolder)
{
    // Empty and dot-only names, either slash, spaces and non-ASCII letters all give an empty path
    // rather than a folder.
    for (const char *id : {"", ".", "..", "a/b", "..\\x", "a b", "名字"})
        EXPECT_TRUE(Paths::userDataDir(QString::fromUtf8(id)).isEmpty()) << id;
    // Dots are allowed inside an id, along with @, - and _.
    EXPECT_TRUE(Paths::isSafeId(u"user.name@pc-1_2"));
}

TEST(DeploySettings, FileOverridesDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/kelo-deploy.ini";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The quoted signing key keeps its comma, # and &, and the unquoted player path keeps its
    // comma.
    f.write("[hosts]\nclientApi=http://127.0.0.1:9/NPcClient/\n[security]\nsigningKey=\"a,b#c&d\"\n"
            "[players]\ngr=/opt/players/gr,player\n");
    f.close();
    const DeploySettings defaults;
    const DeploySettings s = DeploySettings::fromFile(path);
    EXPECT_EQ(s.clientApiBase(), "http://127.0.0.1:9/NPcClient/");
    EXPECT_EQ(s.signingKey(), "a,b#c&d");
    EXPECT_EQ(s.grPlayer(), "/opt/players/gr,player");
    // A key that the file leaves out falls back to the built-in value.
    EXPECT_EQ(s.signOnBase(), defaults.signOnBase());
    EXPECT_EQ(defaults.signingKey().size(), 19u);
    EXPECT_EQ(defaults.dbPassphrase().size(), 7u);
}

TEST(DeploySettings, AFileThatCannotServeSaysWhy)
{
    QTemporaryDir dir;
    QByteArray noise;
    for (int i = 0; i < 512; ++i)
        noise += char((i * 37 + 11) % 256);
    const QString settings = "[hosts]\nclientApi=http://127.0.0.1:9/NPcClient/\n";
    QByteArray utf16("\xFF\xFE");
    for (QChar c : settings)
        utf16 += QByteArray(reinterpret_cast<const char *>(&c), 2);
    const struct
    {
        const char *name;
        QByteArray content;
        const char *why; // empty: usable
    } cases[] = {
        {"good.ini", settings.toUtf8(), ""},
        {"empty.ini", "", "是空文件"},
        {"blank.ini", "\n  \n", "是空文件"},
        {"noise.ini", noise, "不是 UTF-8 文本"},
        {"utf16.ini", utf16, "不是 UTF-8 文本"},
        {"other.ini", "[general]\nhosts=1\n[hosts]\nclientapi=x\n", "不含任何部署设置项"},
    };
    for (const auto &c : cases) {
        const QString path = dir.path() + "/" + c.name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        const QString problem = DeploySettings::problemWith(path);
        // An empty why means the file has to pass; every other case needs a reason text that also
        // names the file's path.
        if (*c.why == 0) {
            EXPECT_TRUE(problem.isEmpty()) << c.name << ": " << problem.toStdString();
            continue;
        }
        EXPECT_TRUE(problem.contains(path)) << problem.toStdString();
        EXPECT_TRUE(problem.contains(c.why)) << problem.toStdString();
    }
    // A folder given a .ini name gets a reason of its own.
    QDir().mkdir(dir.path() + "/folder.ini");
    EXPECT_TRUE(DeploySettings::problemWith(dir.path() + "/folder.ini").contains("是一个文件夹"));
}

TEST(Paths, OwnFoldersAreTheUsersAlone)
{
    QTemporaryDir dir;
    qputenv("KELO_HOME", dir.path().toUtf8());
    // The mask keeps Qt's owner, group and other bits and drops its separate current-user bits,
    // which the check leaves out.
    const auto mode = [](const QString &path) { return QFileInfo(path).permissions() & QFileDevice::Permissions(0x7077); };
    const QFileDevice::Permissions privateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // a folder from an earlier run, open to everyone
    ASSERT_TRUE(QDir().mkpath(Paths::stateDir()));
    // The owner may do anything, while group and others may read and enter.
    QFile::setPermissions(Paths::stateDir(), QFileDevice::Permissions(0x7755));
    Paths::makeOwnDirsPrivate();
    // The modes can only match if the folders exist, so makeOwnDirsPrivate creates the missing
    // ones and narrows the existing state folder.
    for (const QString &path : {Paths::configDir(), Paths::stateDir(), Paths::imDataRoot(), dir.path() + "/data"})
        EXPECT_EQ(mode(path), privateMode) << path.toStdString();

    ASSERT_TRUE(Paths::makePrivateDir(dir.path() + "/a/b/c"));
    // Every level that makePrivateDir creates gets the private mode, not just the last.
    for (const char *sub : {"/a", "/a/b", "/a/b/c"})
        EXPECT_EQ(mode(dir.path() + sub), privateMode) << sub;
    EXPECT_FALSE(Paths::makePrivateDir("/proc/no/such"));
}
