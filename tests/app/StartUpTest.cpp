/*
 * Tests how start-up arguments are sorted before the client starts, and how the update box is
 * emptied. handOffRecordedLesson returns true when the process should end: an existing .gr or .ccr
 * file is passed to the player named in DeploySettings, and other existing paths start nothing. It
 * returns false when the client should start. The HandOff fixture writes executable player files
 * into a temporary folder and registers them under players/gr and players/ccr. FakeOpener records
 * each program start instead of running it. emptyUpdateBox removes the files in a folder and keeps
 * its subfolders.
 */
#include "app/StartUp.h"
#include "platform/base/DeploySettings.h"
#include "tests/service/FakeOpener.h"
#include "tests/service/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelo;
using kelo::testing::FakeOpener;

namespace {

// Each test gets a fresh temporary folder, fresh settings and a fresh opener. The recorded starts
// therefore belong to that test alone.
class HandOff : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Both players are created as real executable files. The missing-player test overrides
        // players/gr with a path that is never written.
        settings.setValue(QStringLiteral("players/gr"), file(QStringLiteral("GenseePlayer"), true));
        settings.setValue(QStringLiteral("players/ccr"), file(QStringLiteral("ccrplayer"), true));
    }

    // Writes a file under the temporary folder and returns its full path, marking it executable
    // when asked.
    QString file(const QString &name, bool executable = false)
    {
        return kelo::testing::writeFile(dir.filePath(name), executable);
    }
    // Runs the code under test against this fixture's opener and settings. true means "end this
    // process".
    bool handOff(const QStringList &arguments) { return handOffRecordedLesson(arguments, opener, settings); }

    QTemporaryDir dir;
    DeploySettings settings;
    FakeOpener opener;
};

} // namespace

TEST_F(HandOff, LessonsGoToTheirPlayers)
{
    const QString gr = file(QStringLiteral("第1讲 lesson.gr"));
    const QString ccr = file(QStringLiteral("replay.ccr"));
    // The surrounding quotes are stripped: the gr player receives the bare path, which here
    // contains a space and non-ASCII characters.
    EXPECT_TRUE(handOff({QLatin1Char('"') + gr + QLatin1Char('"')}));
    EXPECT_TRUE(handOff({ccr}));
    ASSERT_EQ(opener.starts.size(), 2u);
    EXPECT_EQ(opener.starts[0].program, settings.grPlayer());
    EXPECT_EQ(opener.starts[0].arguments, QStringList {gr});
    EXPECT_EQ(opener.starts[1].program, settings.ccrPlayer());
    // The two players take their file differently: the gr player gets the path alone, the ccr
    // player gets it after "file=".
    EXPECT_EQ(opener.starts[1].arguments, QStringList {QStringLiteral("file=") + ccr});
}

TEST_F(HandOff, AnExistingPathWithAnotherExtensionStillEndsTheProcess)
{
    // The extension match is case-sensitive: lesson.GR reaches no player. Because the path exists,
    // the process is still told to end.
    const QString upper = file(QStringLiteral("lesson.GR"));
    const QString folder = dir.filePath(QStringLiteral("nodot"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(handOff({upper}));
    EXPECT_TRUE(handOff({folder}));
    EXPECT_TRUE(opener.starts.empty());
}

TEST_F(HandOff, MissingPlayerStartsNothingButEndsTheProcess)
{
    settings.setValue(QStringLiteral("players/gr"), dir.filePath(QStringLiteral("absent")));
    EXPECT_TRUE(handOff({file(QStringLiteral("a.gr"))}));
    EXPECT_TRUE(opener.starts.empty());
}

TEST_F(HandOff, EverythingElseStartsTheClient)
{
    const QString gr = file(QStringLiteral("a.gr"));
    // Each of these must leave the client starting: no argument, an empty or quoted-empty
    // argument, a missing file, the crash-restart pair, two arguments, or a quote with no closing
    // quote.
    const QStringList cases[] = {
        {},
        {QString()},
        {QStringLiteral("\"\"")},
        {dir.filePath(QStringLiteral("missing.gr"))},
        {QStringLiteral("/AppCrash"), dir.filePath(QStringLiteral("x.dmp"))},
        {gr, gr},
        {QLatin1Char('"') + gr}, // an unbalanced quote is not dropped
    };
    for (const QStringList &arguments : cases)
        EXPECT_FALSE(handOff(arguments)) << arguments.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(opener.starts.empty());
}

TEST(HandOffArgv, ReadsTheArgumentsAfterTheProgram)
{
    char program[] = "kelo";
    char crash[] = "/AppCrash";
    char dump[] = "/tmp/none.dmp";
    char *argv[] = {program, crash, dump, nullptr};
    // This is the argc/argv overload. argc 1 passes only the program name, while argc 3 passes the
    // crash-restart pair; both give false.
    EXPECT_FALSE(handOffRecordedLesson(1, argv));
    EXPECT_FALSE(handOffRecordedLesson(3, argv));
}

TEST(UpdateBox, FilesGoFoldersStay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString box = dir.filePath(QStringLiteral("updatebox"));
    ASSERT_TRUE(QDir().mkpath(box + QStringLiteral("/keep")));
    for (const QString &name :
         {QStringLiteral("kelo-setup.run"), QStringLiteral(".hidden"), QStringLiteral("keep/inner")}) {
        QFile f(box + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // QFile::link(target, link) makes box/dangling point at box/gone, which never exists. A broken
    // link must be removed like any file.
    ASSERT_TRUE(QFile::link(box + QStringLiteral("/gone"), box + QStringLiteral("/dangling")));

    emptyUpdateBox(box);

    // Hidden and System are included so that a hidden file or special entry left behind would show
    // up in the listing.
    EXPECT_EQ(QDir(box).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList {QStringLiteral("keep")});
    EXPECT_TRUE(QFile::exists(box + QStringLiteral("/keep/inner")));
    emptyUpdateBox(dir.filePath(QStringLiteral("missing"))); // nothing to do, no failure
}
