/*
 * Tests CDbManager, the per-user encrypted SQLite store of download rows and settings, through its
 * singleton. The fixture gives every test a new user id, so each test starts with its own file in
 * a folder named after that id, and clears the id afterwards. Several tests step outside the
 * manager. They first release its connection with setKeepOpen(false) or an empty user id. Then
 * they open, plant or damage the file with raw sqlite3 calls, using the same cipher and the
 * deployment pass phrase, and hand the id back so the manager opens the file again. Problems found
 * on open are reported once through checkOpen.
 */
#include "download/CDbManager.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelo;

namespace {

std::string freshUser()
{
    // The counter makes ids unique within one run, and the process id keeps them apart across runs
    // that share a home folder, so no test reads a file an earlier test or run left behind.
    static int n = 0;
    return QStringLiteral("dbuser%1_%2").arg(++n).arg(QCoreApplication::applicationPid()).toStdString();
}

DownTaskRecord task(const std::string &uid, const std::string &name, int status)
{
    DownTaskRecord r;
    r.uid = uid;
    r.fileName = name;
    r.fileUrl = QStringLiteral("http://h/%1").arg(QString::fromStdString(uid)).toStdString();
    r.filePath = QStringLiteral("/tmp/%1").arg(QString::fromStdString(name)).toStdString();
    r.currSize = 10;
    // Both 64-bit fields hold values above what a 32-bit int can carry (5'000'000'000 and
    // 9'000'000'000). The equality checks after a save therefore show the columns keep all 64
    // bits.
    r.totleSize = 5'000'000'000LL;
    r.fileStatus = status;
    r.fileTime = "2019-3-7";
    r.currentScheduleId = 9'000'000'000LL;
    return r;
}

// Opens a file with the same codec outside the manager.
sqlite3 *openRaw(const QString &file, const std::string &pass)
{
    // Return codes are not checked here. With a keyed database, a wrong key or cipher shows up
    // only at the first statement that reads a page, which is where the tests assert.
    sqlite3 *db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    // The cipher and its legacy setting are chosen before sqlite3_key, because the key is applied
    // with whatever cipher is configured at that moment; keying first would use the default cipher
    // instead.
    sqlite3mc_config(db, "cipher", sqlite3mc_cipher_index("aes128cbc"));
    sqlite3mc_config_cipher(db, "aes128cbc", "legacy", 1);
    sqlite3_key(db, pass.data(), int(pass.size()));
    return db;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so comparisons against expected bytes
    // fail rather than crash.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Db : public ::testing::Test
{
protected:
    // Runs before each TEST_F. Switching the singleton to the fresh id is what points every later
    // call at that user's file; databaseFile gives the path without opening it.
    void SetUp() override
    {
        user = freshUser();
        CDbManager::instance().SetUserId(user);
        file = CDbManager::databaseFile(user);
    }
    // An empty id opens nothing (see NoUserOrAnUnsafeIdOpensNothing), so no test leaves the
    // singleton attached to another test's file.
    void TearDown() override { CDbManager::instance().SetUserId(std::string()); }

    // A reference to the process-wide singleton: state such as keep-open or the current user
    // carries over between tests unless a test restores it.
    CDbManager &db = CDbManager::instance();
    std::string user;
    QString file;
};

} // namespace

TEST_F(Db, FirstStartCreatesAnEncryptedFileWithDefaults)
{
    // Nothing has been saved yet: the three switches read true and the path empty, and reading
    // them is enough to create the file.
    EXPECT_TRUE(db.GetWinStart());
    EXPECT_TRUE(db.GetWinHide());
    EXPECT_TRUE(db.GetSoundStart());
    EXPECT_EQ(db.GetDownloadPath(), "");
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(QFileInfo(file).fileName(), "user_data.db");
    EXPECT_EQ(QFileInfo(file).dir().dirName(), QString::fromStdString(user));

    // The first page is encrypted too, and the deployment pass phrase with aes128cbc/legacy opens it.
    db.SaveDownRecord(task("t1", "a.pdf", 1));
    // The manager's connection is released so the raw connection below sees the committed row and
    // the whole file on disk; setKeepOpen(true) at the end restores the shared singleton for later
    // tests.
    db.setKeepOpen(false);
    // An unencrypted SQLite file starts with the "SQLite format 3" header, so its absence shows
    // that page 1 is encrypted too.
    EXPECT_FALSE(readAll(file).startsWith("SQLite format 3"));
    sqlite3 *raw = openRaw(file, DeploySettings::current().dbPassphrase());
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT uid FROM user_down", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "t1");
    sqlite3_finalize(st);
    sqlite3_close(raw);
    db.setKeepOpen(true);
}

TEST_F(Db, TablesHaveTheirColumnsInOrder)
{
    // createDb is called directly, before anything else, so the tables it makes are checked in the
    // order it makes them.
    ASSERT_TRUE(db.createDb());
    db.setKeepOpen(false);
    sqlite3 *raw = openRaw(file, DeploySettings::current().dbPassphrase());
    auto columns = [&](const char *table) {
        std::string names;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw, (std::string("PRAGMA TABLE_INFO(") + table + ")").c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            names.append(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))).append(",");
        sqlite3_finalize(st);
        return names;
    };
    EXPECT_EQ(
        columns("user_down"),
        "uid,fileName,fileUrl,filePath,currSize,totleSize,fileStatus,fileTime,scheduleSerialNum,"
        "lectureSerialNum,currentScheduleId,isStandardClass,videoProvider,liveDownId,down_curr_percent,");
    EXPECT_EQ(columns("system_set"), "winStart,winHide,downPath,soundStart,appVersion,");
    sqlite3_close(raw);
    db.setKeepOpen(true);
}

TEST_F(Db, SettingsUpsertInsertsOneRowWithDefaults)
{
    // Saving one switch on a fresh file inserts the single settings row; the others must come back
    // at their defaults, not NULL or false.
    db.SaveWinHide(false);
    EXPECT_FALSE(db.GetWinHide());
    EXPECT_TRUE(db.GetWinStart());
    EXPECT_TRUE(db.GetSoundStart());
    EXPECT_EQ(db.GetDownloadPath(), "");
    db.SaveSoundStart(false);
    db.SaveWinStart(false);
    // The quote and the non-ASCII characters must survive the write. The getter returns the path
    // with a trailing slash added.
    db.SaveDownloadPath("/home/o'brien/下载");
    EXPECT_EQ(db.GetDownloadPath(), "/home/o'brien/下载/");
    EXPECT_FALSE(db.GetSoundStart());
    EXPECT_FALSE(db.GetWinStart());
    EXPECT_FALSE(db.GetWinHide());
}

TEST_F(Db, SavingATaskTwiceUpdatesOnlyItsProgressFields)
{
    DownTaskRecord first = task("k1", "讲义.pdf", 0);
    first.scheduleSerialNum = "s1";
    first.liveDownId = "live";
    first.videoProvider = 2;
    db.SaveDownRecord(first);
    EXPECT_EQ(db.GetDownRecord("k1"), first);

    // Only fields on the second save differ from the first; the uid is the same, so the second
    // save hits the existing row.
    DownTaskRecord second = first;
    second.fileName = "other.pdf";
    second.fileUrl = "http://other/";
    second.filePath = "/elsewhere";
    second.fileTime = "2030-1-1";
    second.currSize = 6'000'000'000LL;
    second.totleSize = 7'000'000'000LL;
    second.fileStatus = 1;
    second.down_curr_percent = 85;
    second.lectureSerialNum = "l2";
    db.SaveDownRecord(second);

    // The expected row takes the second save's sizes, status, percent and serial number, but keeps
    // the first save's name, url, path and time: an update writes only progress fields.
    DownTaskRecord expected = second;
    expected.fileName = first.fileName;
    expected.fileUrl = first.fileUrl;
    expected.filePath = first.filePath;
    expected.fileTime = first.fileTime;
    EXPECT_EQ(db.GetDownRecord("k1"), expected);
    // Status 1 puts the row in the finished list, and a count of 1 shows the second save did not
    // add a duplicate row.
    EXPECT_EQ(db.GetDownloadedRecords(0, 100).size(), 1u);

    db.DeleteDownRecord("k1");
    EXPECT_TRUE(db.GetDownRecord("k1").uid.empty());
    // A uid shaped like an injected condition is matched as plain text, so it finds no row.
    EXPECT_EQ(db.GetDownRecord("x' OR '1'='1").uid, "");
}

TEST_F(Db, PagingAndListsKeepTheirOrder)
{
    // Multiples of 3 (3, 6, … 30, ten tasks) are saved with status 0 and the other twenty with
    // status 1; one more row gets status -1.
    for (int i = 1; i <= 30; ++i)
        db.SaveDownRecord(task(QStringLiteral("f%1").arg(i).toStdString(),
                               QStringLiteral("n%1").arg(i).toStdString(), i % 3 == 0 ? 0 : 1));
    db.SaveDownRecord(task("failed", "x", -1));
    // finished: every i not divisible by 3, newest first: 29, 28, 26, 25, 23, 22, 20, 19, 17, 16, 14, 13 |
    // 11, ...
    const auto page1 = db.GetDownloadedRecords(1, 12);
    // Page index 1 of size 12 skips the first twelve finished rows (29 down to 13), leaving the
    // eight from 11 down to 1.
    ASSERT_EQ(page1.size(), 8u);
    EXPECT_EQ(page1.front().uid, "f11");
    EXPECT_EQ(page1.back().uid, "f1");
    EXPECT_EQ(db.GetDownloadedRecords(0, 12).front().uid, "f29");
    const auto running = db.GetDownloadingRecords();
    // The running list holds the ten status-0 rows and the status -1 row (11 in all), in save
    // order: f3 first, "failed" last.
    ASSERT_EQ(running.size(), 11u);
    EXPECT_EQ(running.front().uid, "f3");
    EXPECT_EQ(running.back().uid, "failed");
}

TEST_F(Db, SearchMatchesLikePatternsOverFinishedTasksOnly)
{
    const std::vector<std::pair<std::string, int>> names = {
        {"Abc.pdf", 1},  {"data.pdf", 1}, {"zzz.pdf", 1}, {"abandoned.pdf", 0},
        {"it's.pdf", 1}, {"100%.pdf", 1}, {"a_b.pdf", 1}, {"axb.pdf", 1},
    };
    int i = 0;
    // Uids s1 to s8 follow the list order, so the later names are newer and come first in the
    // results.
    for (const auto &[name, status] : names)
        db.SaveDownRecord(task(QStringLiteral("s%1").arg(++i).toStdString(), name, status));
    auto found = [&](const std::string &text) {
        std::string out;
        for (const auto &r : db.SearchDownloadedRecords(text))
            out.append(r.fileName).append(";");
        return out;
    };
    // Newest first. Abc.pdf matches, so the match ignores case. abandoned.pdf has status 0 and is
    // left out, as only finished rows are searched.
    EXPECT_EQ(found("a"), "axb.pdf;a_b.pdf;data.pdf;Abc.pdf;");
    EXPECT_EQ(found("'"), "it's.pdf;");
    // The text is bound as a value, so it is a pattern that no name contains, not SQL.
    EXPECT_EQ(found("' OR 1=1 --"), "");
    EXPECT_EQ(found("%"),
              "axb.pdf;a_b.pdf;100%.pdf;it's.pdf;zzz.pdf;data.pdf;Abc.pdf;"); // keeps LIKE meaning
    // The underscore keeps its LIKE meaning of any one character, so axb.pdf matches as well as
    // a_b.pdf.
    EXPECT_EQ(found("a_b"), "axb.pdf;a_b.pdf;");
}

TEST_F(Db, AnOlderTaskTableGainsTheLaterColumnsAndKeepsItsRows)
{
    // The user folder does not exist yet because the manager has not opened anything for this
    // user; the raw open needs it to create the file.
    QDir().mkpath(QFileInfo(file).absolutePath());
    sqlite3 *raw = openRaw(file, DeploySettings::current().dbPassphrase());
    // A table with only the first eight columns and one row stands in place of a full one before
    // the manager first opens the file.
    ASSERT_EQ(
        sqlite3_exec(
            raw,
            "CREATE TABLE user_down(uid VARCHAR PRIMARY KEY, fileName TEXT, fileUrl TEXT, filePath "
            "TEXT, currSize INTEGER, totleSize INTEGER, fileStatus INTEGER, fileTime TEXT);"
            "INSERT INTO user_down VALUES('old','old.pdf','http://h/o','/tmp/old.pdf',5,9,1,'2018-1-2');",
            nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(raw);

    const QString logFolder = Paths::home() + "migrationlog/";
    QDir(logFolder).removeRecursively();
    ASSERT_TRUE(log::init(log::Config {6, logFolder, 20, 10}));
    // The first read opens the file and adds the missing columns; the log is set up before it so
    // their messages are captured.
    const DownTaskRecord old = db.GetDownRecord("old");
    log::flush();
    log::shutdown();
    EXPECT_EQ(old.fileName, "old.pdf");
    EXPECT_EQ(old.totleSize, 9);
    // Columns added to an existing row hold NULL, which the record reads as 0.
    EXPECT_EQ(old.videoProvider, 0); // NULL in a migrated row
    const QByteArray text = readAll(logFolder + "KeloClientChat.log");
    const char *order[] = {"scheduleSerialNum", "lectureSerialNum", "currentScheduleId", "isStandardClass",
                           "videoProvider",     "liveDownId",       "down_curr_percent"};
    qsizetype at = 0;
    // Each column's message must come at or after the previous one's position, so the seven
    // columns are added in table order.
    for (const char *column : order) {
        const QByteArray line = QByteArray("The Database Not Contains ") + column + ". Alert It.";
        const qsizetype found = text.indexOf(line, at);
        ASSERT_GE(found, at) << column;
        at = found;
    }
    // Seven messages in all: one per added column and no repeats.
    EXPECT_EQ(text.count("The Database Not Contains"), 7);

    DownTaskRecord updated = old;
    updated.liveDownId = "live-1";
    // The saved liveDownId lives in a column the migration added, so this shows the new columns
    // are writable.
    db.SaveDownRecord(updated);
    EXPECT_EQ(db.GetDownRecord("old").liveDownId, "live-1");
}

TEST_F(Db, AWrongKeyLeavesTheFileUntouchedAndReadsNothing)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The table is written with a different pass phrase, so the manager's key cannot read the
    // file.
    sqlite3 *raw = openRaw(file, "another");
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE user_down(uid VARCHAR PRIMARY KEY, fileName TEXT);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    const QByteArray before = readAll(file);

    const QString logFolder = Paths::home() + "wrongkeylog/";
    QDir(logFolder).removeRecursively();
    ASSERT_TRUE(log::init(log::Config {2, logFolder, 20, 10}));
    // createDb fails. The save and the setting after it write nothing, and the getter falls back
    // to its default of true.
    EXPECT_FALSE(db.createDb());
    db.SaveDownRecord(task("w", "w.pdf", 1));
    db.SaveWinHide(false);
    EXPECT_TRUE(db.GetWinHide());
    EXPECT_TRUE(db.GetDownRecord("w").uid.empty());
    log::flush();
    log::shutdown();
    // The file's bytes are compared whole: the manager neither rewrites nor replaces a file it
    // cannot read.
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(readAll(logFolder + "KeloClientChat.log").count("cannot be read with its key"), 1);
    const CDbManager::OpenProblem problem = db.checkOpen();
    EXPECT_EQ(problem.kind, CDbManager::OpenProblem::Kind::Unreadable);
    EXPECT_EQ(problem.file, file);
    // checkOpen hands out a problem once; a second call returns None although the file is still
    // unreadable.
    EXPECT_EQ(db.checkOpen().kind, CDbManager::OpenProblem::Kind::None); // told once
}

// Garbage in the middle of the file: found when it is opened, the file moved aside whole, a fresh one
// started, and the user told once where the old one is.
TEST_F(Db, ADamagedFileIsMovedAsideAndAFreshOneStarted)
{
    // Sixty rows with 2000-byte names make the file larger than twenty 4096-byte pages, so the
    // damage below lands inside it.
    for (int i = 0; i < 60; ++i)
        db.SaveDownRecord(task(QStringLiteral("t%1").arg(i).toStdString(), std::string(2000, 'x'), 1));
    EXPECT_EQ(db.checkOpen().kind, CDbManager::OpenProblem::Kind::None);
    // The manager lets go of the file before it is overwritten from outside.
    db.SetUserId(std::string());
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    ASSERT_GT(damaged.size(), 20 * 4096);
    // Pages 8 to 11 (bytes 32768 to 49151) are overwritten.
    damaged.seek(8 * 4096);
    damaged.write(QByteArray(4 * 4096, '\x5a')); // whole pages, their headers too
    damaged.close();
    const QByteArray broken = readAll(file);

    // Setting the id again opens the damaged file, which is where the damage is found and the file
    // moved aside.
    db.SetUserId(user);
    const CDbManager::OpenProblem problem = db.checkOpen();
    ASSERT_EQ(problem.kind, CDbManager::OpenProblem::Kind::Damaged);
    EXPECT_TRUE(problem.movedTo.startsWith(file + ".broken-")) << problem.movedTo.toStdString();
    // The moved file is byte for byte what was on disk, so nothing was repaired or truncated on
    // the way.
    EXPECT_EQ(readAll(problem.movedTo), broken);
    EXPECT_TRUE(db.GetDownRecord("t1").uid.empty());
    db.SaveDownRecord(task("new", "new.pdf", 1));
    EXPECT_EQ(db.GetDownRecord("new").fileName, "new.pdf");
    EXPECT_EQ(db.checkOpen().kind, CDbManager::OpenProblem::Kind::None);
}

// Without a pass phrase nothing is opened or written: never a plain-text database.
TEST_F(Db, NoPassPhraseOpensNothing)
{
    // DeploySettings::current is process-wide; a copy is kept so the real pass phrase can be put
    // back.
    const DeploySettings saved = DeploySettings::current();
    DeploySettings keyless = saved;
    keyless.setValue("security/dbPassphrase", QString());
    DeploySettings::setCurrent(keyless);
    db.SaveDownRecord(task("plain", "plain.pdf", 1));
    const CDbManager::OpenProblem problem = db.checkOpen();
    // The settings are restored right after the calls under test, before the checks, so later
    // tests get the real key.
    DeploySettings::setCurrent(saved);
    EXPECT_EQ(problem.kind, CDbManager::OpenProblem::Kind::NoKey);
    // With no key not even the file or its folder's database is created.
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(db.GetDownRecord("plain").uid.empty());
}

// The rollback journal: a row committed before a kill -9 is there afterwards, the file is one file (no WAL
// companions), and a peer with the same cipher and key reads it, read-only too. A file an earlier version
// left in WAL mode is turned back.
TEST_F(Db, ACommittedRowSurvivesAKillAndAPeerReadsTheFile)
{
    db.SaveWinHide(false); // creates the file
    // The manager releases the file so the raw connection can switch it to WAL mode.
    db.SetUserId(std::string());
    sqlite3 *wal = openRaw(file, DeploySettings::current().dbPassphrase());
    ASSERT_EQ(sqlite3_exec(wal, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(wal);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child inherits the singleton. It opens the file, commits a row and dies by SIGKILL, so
    // no destructor or close runs.
    if (child == 0) {
        db.SetUserId(user);
        db.SaveDownRecord(task("kept", "kept.pdf", 1));
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFSIGNALED confirms the child died from the signal rather than returning into the test.
    ASSERT_TRUE(WIFSIGNALED(status));
    // No -wal or -shm file next to the database means the manager switched the file back to a
    // rollback journal before writing.
    EXPECT_FALSE(QFileInfo::exists(file + "-wal"));
    EXPECT_FALSE(QFileInfo::exists(file + "-shm"));

    sqlite3 *peer = nullptr;
    // Opened read-only, the peer still needs the same cipher setup and key as a writer.
    ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &peer, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3mc_config(peer, "cipher", sqlite3mc_cipher_index("aes128cbc"));
    sqlite3mc_config_cipher(peer, "aes128cbc", "legacy", 1);
    const std::string pass = DeploySettings::current().dbPassphrase();
    sqlite3_key(peer, pass.data(), int(pass.size()));
    sqlite3_stmt *query = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(peer, "SELECT fileName FROM user_down WHERE uid='kept'", -1, &query, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(query, 0)), "kept.pdf");
    sqlite3_finalize(query);
    sqlite3_close(peer);
}

// A folder where the file should be: nothing is opened or removed, and the user is told once.
TEST_F(Db, AFolderInPlaceOfTheFileIsReportedUnreadable)
{
    db.SetUserId(std::string());
    // A folder with content sits at the file's path, so it cannot be opened as a database or taken
    // for an empty file.
    ASSERT_TRUE(QDir().mkpath(file + "/inside"));
    db.SetUserId(user);
    const CDbManager::OpenProblem problem = db.checkOpen();
    EXPECT_EQ(problem.kind, CDbManager::OpenProblem::Kind::Unreadable);
    EXPECT_EQ(problem.file, file);
    // The folder and its content are still there: the manager removes nothing in its way.
    EXPECT_TRUE(QFileInfo(file + "/inside").isDir());
    EXPECT_EQ(db.checkOpen().kind, CDbManager::OpenProblem::Kind::None); // told once
    db.SetUserId(std::string());
    // The id is cleared before the folder is removed, so the manager is not holding the path.
    QDir(file).removeRecursively();
}

// The user's folder cannot be made (a file where it should be; likewise a folder the user may not enter):
// told once like an unreadable file, and the file in the way is left as it is.
TEST_F(Db, AUserFolderThatCannotBeMadeIsReportedUnreadable)
{
    db.SetUserId(std::string());
    const QString folder = QFileInfo(file).absolutePath();
    // The user's folder is removed so a plain file can take its name.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();
    db.SetUserId(user);
    const CDbManager::OpenProblem problem = db.checkOpen();
    EXPECT_EQ(problem.kind, CDbManager::OpenProblem::Kind::Unreadable);
    EXPECT_EQ(problem.file, file);
    EXPECT_EQ(db.checkOpen().kind, CDbManager::OpenProblem::Kind::None); // told once
    db.SetUserId(std::string());
    // The blocking file keeps its content, so the manager did not replace it with a folder.
    EXPECT_EQ(readAll(folder), QByteArray("not a folder"));
    QFile::remove(folder);
}

TEST(DbUser, NoUserOrAnUnsafeIdOpensNothing)
{
    CDbManager &db = CDbManager::instance();
    // The ids are empty, a parent reference, an escape from the folder, a nested path and one with
    // a space; each one must be refused.
    for (const std::string id : {"", "..", "../x", "a/b", "a b"}) {
        db.SetUserId(id);
        EXPECT_FALSE(db.createDb()) << id;
        db.SaveDownRecord(task("n", "n.pdf", 1));
        EXPECT_TRUE(db.GetDownRecord("n").uid.empty()) << id;
        // databaseFile gives an empty path for a refused id, so no caller can build a file name
        // from it.
        EXPECT_TRUE(CDbManager::databaseFile(id).isEmpty()) << id;
    }
    // The parent-reference id left nothing outside the data folder.
    EXPECT_FALSE(QFileInfo::exists(Paths::dataDir() + "KeloDataApp/../x"));
    db.SetUserId(std::string());
}

// Plain TEST, not the fixture, so it picks its own ids and clears the id at the end itself.
TEST(DbUser, EachUserSeesOnlyTheirOwnFile)
{
    CDbManager &db = CDbManager::instance();
    db.SetUserId("alice");
    db.SaveDownRecord(task("shared-id", "alice.pdf", 1));
    db.SetUserId("bob");
    // Bob's file has no row with that uid, though Alice's has one: rows are kept per user file,
    // not in one shared table.
    EXPECT_TRUE(db.GetDownRecord("shared-id").uid.empty());
    db.SetUserId("alice");
    EXPECT_EQ(db.GetDownRecord("shared-id").fileName, "alice.pdf");
    db.SetUserId(std::string());
}
