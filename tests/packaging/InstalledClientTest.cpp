// The .deb as a user's system gets it: unpacked into a throw-away root, its files where the desktop looks for
// them, and its client started from there — the command-line answers, and the login window against the
// devserver with the plugins and data of the root, not of the build tree.
#include "platform/base/DeploySettings.h"
#include "tests/devserver/DevServerProcess.h"
#include "tests/support/ClientHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace {

using kelo::testing::readAll;
using kelo::testing::waitUntil;

// Outcome of one client run; exitCode stays -1 when the client does not finish within the wait or
// does not exit normally.
struct ClientRun
{
    int exitCode = -1;
    QString out;
};

class InstalledPackage : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The package is unpacked once for the whole suite into a temporary root that every test
        // reads; the path of the .deb comes from KELO_DEB.
        root = new QTemporaryDir;
        QProcess dpkg;
        dpkg.start("dpkg-deb", {"-x", qEnvironmentVariable("KELO_DEB"), root->path()});
        ASSERT_TRUE(dpkg.waitForFinished(120000));
        ASSERT_EQ(dpkg.exitCode(), 0) << dpkg.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the unpacked tree with it.
        delete root;
        root = nullptr;
    }

    // Maps a path under the package's usr folder into the unpacked root.
    static QString usr(const QString &path) { return root->path() + "/usr/" + path; }
    static QString appId() { return qEnvironmentVariable("KELO_APP_ID"); }

    // The installed client with its environment: nothing of the build tree on any search path.
    static QProcessEnvironment clientEnvironment(const QString &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Dropping these keeps the client from finding plugins, data or libraries of the build
        // tree, so it has to use what the package installed.
        for (const char *name : {"KELO_PLUGIN_DIR", "KELO_DATA_DIR", "LD_LIBRARY_PATH"})
            env.remove(name);
        env.insert("KELO_HOME", home);
        // The offscreen platform lets the client start without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    static ClientRun runClient(const QStringList &arguments)
    {
        // Each run gets a fresh home that is removed when runClient returns.
        QTemporaryDir home;
        QProcess client;
        client.setProcessEnvironment(clientEnvironment(home.path()));
        client.start(usr("bin/kelo"), arguments);
        ClientRun run;
        // A crash or a timeout leaves exitCode at -1, so the tests' checks for 0 fail.
        if (client.waitForFinished(60000) && client.exitStatus() == QProcess::NormalExit)
            run.exitCode = client.exitCode();
        run.out = QString::fromUtf8(client.readAllStandardOutput());
        return run;
    }

    // Shared by every test of the suite; set by SetUpTestSuite and cleared by TearDownTestSuite.
    static inline QTemporaryDir *root = nullptr;
};

} // namespace

TEST_F(InstalledPackage, HoldsTheDesktopFilesAndNoDevserver)
{
    const QString id = appId();
    for (const QString &file : QStringList {"bin/kelo", "share/kelo/kelo-deploy.ini", "lib/kelo/libkelo_keychain.so",
                                "lib/kelo/libkelo_voice.so", "lib/kelo/libkelo_sound.so", "lib/kelo/libkelo_curl.so",
                                "lib/kelo/libkelo_mqtt.so", "lib/kelo/libkelo_signature.so",
                                "share/applications/" + id + ".desktop", "share/metainfo/" + id + ".metainfo.xml",
                                "share/mime/packages/" + id + ".xml", "share/icons/hicolor/scalable/apps/" + id + ".svg",
                                "share/doc/kelo/copyright", "share/man/man1/kelo.1.gz"})
        EXPECT_TRUE(QFileInfo(usr(file)).isFile()) << file.toStdString();
    EXPECT_TRUE(QFileInfo(usr("share/kelo/players")).isDir());
    EXPECT_TRUE(QFileInfo(usr("bin/kelo")).isExecutable());

    // Walks every file of the unpacked root so that no path naming the devserver ships in the
    // package.
    QDirIterator all(root->path(), QDir::Files, QDirIterator::Subdirectories);
    while (all.hasNext())
        EXPECT_FALSE(all.next().contains("devserver")) << all.filePath().toStdString();
}

TEST_F(InstalledPackage, IconsAreRenderedAtEveryThemeSize)
{
    for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const QString file = usr(QString("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(appId()));
        const QImage icon(file);
        ASSERT_FALSE(icon.isNull()) << file.toStdString();
        EXPECT_EQ(icon.size(), QSize(size, size)) << file.toStdString();
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "the corner of the rounded square is transparent";
        // For size 16 the frame is sampled at pixel (2, 8), which has to be greener than red.
        EXPECT_GT(qGreen(icon.pixel(size / 8, size / 2)), qRed(icon.pixel(size / 8, size / 2)))
            << "the green frame is drawn at " << size;
    }
}

// A double click on a recorded lesson: the installed shared-mime-info types name the files by their
// extension, and the installed desktop entry takes both types.
TEST_F(InstalledPackage, RecordedLessonsAreTypesTheDesktopEntryOpens)
{
    qputenv("XDG_DATA_DIRS", usr("share").toUtf8()); // only the package's types besides Qt's own
    // Points the user's data folder at a folder that does not exist, so types the machine's user
    // has added cannot decide the result.
    qputenv("XDG_DATA_HOME", (root->path() + "/no-home").toUtf8());
    const QMimeDatabase types;
    QString opens;
    for (const QString &line : readAll(usr("share/applications/" + appId() + ".desktop")).split('\n')) {
        // mid(9) drops the nine characters of "MimeType="; if the entry held several such lines,
        // the last would win.
        if (line.startsWith("MimeType="))
            opens = line.mid(9);
    }
    for (const char *extension : {"gr", "ccr"}) {
        // MatchExtension judges the name alone, so only the extension decides the type, whatever
        // characters precede it.
        const QMimeType type = types.mimeTypeForFile(QString("第1讲.") + extension, QMimeDatabase::MatchExtension);
        EXPECT_TRUE(type.name().startsWith("application/x-qinghe-")) << type.name().toStdString();
        EXPECT_TRUE(opens.split(';').contains(type.name())) << opens.toStdString();
    }
}

// The installed deployment file is the production service, key for key the client's built-in defaults.
TEST_F(InstalledPackage, DeploymentFileNamesTheBuiltInProductionService)
{
    const QString file = usr("share/kelo/kelo-deploy.ini");
    // An empty problem text means the file is usable.
    ASSERT_EQ(kelo::DeploySettings::problemWith(file), QString());
    const kelo::DeploySettings installed = kelo::DeploySettings::fromFile(file);
    // A default-constructed DeploySettings holds the built-in values that each installed key is
    // compared with.
    const kelo::DeploySettings builtIn;
    for (const QString &key : kelo::DeploySettings::keys())
        EXPECT_EQ(installed.value(key), builtIn.value(key)) << key.toStdString();
}

TEST_F(InstalledPackage, ClientAnswersVersionAndHelp)
{
    const ClientRun version = runClient({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The version line has to be exact, trailing newline included.
    EXPECT_EQ(version.out, "kelo " + qEnvironmentVariable("KELO_VERSION") + "\n");
    const ClientRun help = runClient({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: kelo")) << help.out.toStdString();
}

TEST_F(InstalledPackage, ClientOpensTheLoginWindowAgainstTheService)
{
    kelo::testing::DevServerProcess server;
    ASSERT_TRUE(server.start()) << server.error();
    const kelo::testing::ClientHome home;

    QProcess client;
    client.setProcessEnvironment(clientEnvironment(home.path()));
    // --deploy points the installed client at the devserver's deployment file instead of the
    // production service.
    client.start(usr("bin/kelo"), {"--deploy", QString::fromStdString(server.deployFile())});
    ASSERT_TRUE(client.waitForStarted(30000));
    // Polls the client's log in the test home until it records the login window.
    const bool shown = waitUntil([&] { return home.count("login window shown") > 0; });
    // The client is stopped before the assertion, since a failing ASSERT returns at once and would
    // leave it running; kill follows only if terminate has not ended it within 20 seconds.
    client.terminate();
    if (!client.waitForFinished(20000))
        client.kill();
    client.waitForFinished(10000);
    ASSERT_TRUE(shown) << home.log().toStdString() << client.readAllStandardError().toStdString();
    // No "plugin not loaded" line means the client loaded its plugins from the unpacked root.
    EXPECT_EQ(home.count("plugin not loaded"), 0) << home.log().toStdString();
}
