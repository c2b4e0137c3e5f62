#include "platform/base/DeploySettings.h"
#include "platform/base/Paths.h"

#include <QFile>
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
    for (const char *id : {"", ".", "..", "a/b", "..\\x", "a b", "名字"})
        EXPECT_TRUE(Paths::userDataDir(QString::fromUtf8(id)).isEmpty()) << id;
    EXPECT_TRUE(Paths::isSafeId(u"user.name@pc-1_2"));
}

TEST(DeploySettings, FileOverridesDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/kelo-deploy.ini";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[hosts]\nclientApi=http://127.0.0.1:9/NPcClient/\n[security]\nsigningKey=\"a,b#c&d\"\n"
            "[players]\ngr=/opt/players/gr,player\n");
    f.close();
    const DeploySettings defaults;
    const DeploySettings s = DeploySettings::fromFile(path);
    EXPECT_EQ(s.clientApiBase(), "http://127.0.0.1:9/NPcClient/");
    EXPECT_EQ(s.signingKey(), "a,b#c&d");
    EXPECT_EQ(s.grPlayer(), "/opt/players/gr,player");
    EXPECT_EQ(s.signOnBase(), defaults.signOnBase());
    EXPECT_EQ(defaults.signingKey().size(), 19u);
    EXPECT_EQ(defaults.dbPassphrase().size(), 7u);
}
