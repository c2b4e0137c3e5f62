/*
 * Drives CDownManager end to end in process against a local TestFileServer whose files, throttle
 * and faults each test sets. A Recorder is connected to the manager's notifier and keeps every
 * event with its task id and value. Tests wait on those events, then check the database row, the
 * .part file, the final file's digest and the requests the server saw. The server, the singletons,
 * the recorder and the id counter are shared by all slots, so tasks, rows and files from earlier
 * slots remain. cleanup checks after each slot that no event reached a receiver off the UI thread.
 */
#include "DownloadEvents.h"
#include "TestFileServer.h"

#include "download/CDbManager.h"
#include "download/CDownLoader.h"
#include "download/CDownManager.h"
#include "download/DownloadFolder.h"
#include "download/DownloadNotifier.h"
#include "download/FileNames.h"
#include "platform/base/Paths.h"
#include "platform/base/UiThread.h"
#include "tests/support/ClientHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

#include <atomic>
#include <thread>

using namespace kelo;

namespace {

using Recorder = kelo::testing::DownloadEvents;

// Sizes in the tests are built from this, so 40 * MiB is 41943040 bytes.
constexpr std::int64_t MiB = 1024 * 1024;

} // namespace

class DownloadFlowTest : public QObject
{
    Q_OBJECT

private:
    TestFileServer server;
    std::unique_ptr<Recorder> rec;
    CDownManager &manager = CDownManager::instance();
    CDbManager &db = CDbManager::instance();
    int next = 0;

    // Ids grow for the whole run, so no slot reuses another slot's task or row.
    QString newId() { return QStringLiteral("task%1").arg(++next); }
    bool add(const QString &name, const QString &id, const std::string &file)
    {
        // Returns only whether the manager accepted the task; completion is seen through the
        // recorder's events.
        return manager.AddDownTask(name, id, QString::fromStdString(server.url(file)), "s", "l", 7, 1, 1, {});
    }
    // A task on a throttled server that has made some progress; empty when it did not start.
    QString startSlowTask(const std::string &file, std::int64_t size, int percent)
    {
        server.addFile(file, size);
        // The throttle slows the transfer enough that a pause, delete or shutdown lands while it
        // is still running.
        server.setThrottle(8 * MiB);
        const QString id = newId();
        const bool started
            = add(QString::fromStdString(file), id, file)
            && QTest::qWaitFor(
                  [&] { return !rec->progress(id).empty() && rec->progress(id).back() >= percent; }, 20000);
        return started ? id : QString();
    }
    QString pathOf(const QString &id)
    {
        return QString::fromStdString(db.GetDownRecord(id.toStdString()).filePath);
    }
    // The bytes of an unfinished task live at PartFilePath of the row's path; the row's path is
    // the final name.
    QString partOf(const QString &id) { return PartFilePath(pathOf(id)); }
    QString folder() { return QString::fromStdString(db.GetDownloadPath()); }

    // A task that was interrupted after `have` bytes: its row and its partial file.
    QString seedPartialTask(const QString &id, const std::string &file, std::int64_t size, std::int64_t have)
    {
        // The bytes are written under the final name, not the .part name, and the row gets no
        // status. The resumed transfers below take them up from there.
        const QString path = folder() + id + ".bin";
        TestFileServer::writeFile(path, have);
        DownTaskRecord r;
        r.uid = id.toStdString();
        r.fileName = id.toStdString() + ".bin";
        r.fileUrl = server.url(file);
        r.filePath = path.toStdString();
        r.currSize = have;
        r.totleSize = size;
        // Only the fields set here are stored; the later AddDownTask calls take name and URL from
        // this row.
        db.SaveDownRecord(r);
        return path;
    }

private slots:
    void initTestCase()
    {
        ::umount((Paths::home() + "tinydisk").toUtf8().constData()); // left by a run that failed half-way
        QVERIFY2(!Paths::home().isEmpty(), "KELO_HOME names the folder this test may empty");
        kelo::testing::emptyTestHome(); // a fresh user and download folder on every run
        UserModel user;
        user.userId = "flowuser";
        manager.SetUser(user);
        // The recorder exists before any task is added, so no event of the first slot is missed.
        rec = std::make_unique<Recorder>(manager.notifier());
        // With no delays a failure is reported as soon as it happens, so tests can wait for
        // progress -1 directly.
        manager.setRetryDelays({}); // each failure shows at once (the retries have tests of their own)
        QVERIFY(db.createDb());
        QVERIFY(!DownloadFolder::CheckDownloadPath(true).empty());
        // A fresh user has no saved path, so CheckDownloadPath(true) sets up the default one.
        QCOMPARE(folder(), Paths::defaultDownloadDir());
    }

    // Every event reaches the receivers on the UI thread, also receivers connected directly.
    void cleanup() { QCOMPARE(rec->offUiThread, 0); }

    void cleanupTestCase() { manager.Shutdown(); }

    // A worker's burst of events while the UI thread is busy with events of its own: every record reaches the
    // receivers whole, once and in order, on the UI thread. Under ThreadSanitizer the records' texts cross
    // without a report, also when the UI thread takes an event before the wake-up that announced it.
    void aBurstOfEventsFromAWorkerArrivesWholeAndInOrder()
    {
        // A notifier of its own, so the burst is not mixed with the manager's events.
        DownloadNotifier notifier;
        Recorder burst(&notifier);
        QStringList sent;
        for (int i = 0; i < 2000; ++i)
            sent << QStringLiteral("a-task-id-long-enough-for-the-heap-%1").arg(i);
        std::atomic<bool> done {false};
        std::thread worker([&] {
            for (const QString &id : sent) {
                DownTaskRecord r;
                r.uid = id.toStdString();
                emitOnUiThread(&notifier, &DownloadNotifier::downAddTask, r);
            }
            done = true;
        });
        // The UI thread keeps handling events while the worker sends, so delivery happens
        // alongside the worker and not only after it.
        while (!done)
            QCoreApplication::processEvents();
        worker.join();
        // QTRY_COMPARE lets the events still queued when the worker ends arrive before the full
        // ordered list is compared.
        QTRY_COMPARE(burst.ids("add"), sent);
        QCOMPARE(burst.offUiThread, 0);
    }

    void floorRefusesSmallFilesWithoutAMessage()
    {
        server.addFile("f100.bin", 100);
        server.addFile("f163.bin", 163);
        const QString small = newId();
        // The 100-byte file is below the size floor. It is refused with no add event and no disk
        // warning.
        QVERIFY(add("f100.bin", small, "f100.bin"));
        QTRY_VERIFY(rec->has("refused", small));
        QVERIFY(!rec->has("add", small));
        QVERIFY(!rec->has("disk", small));
        // The name reserved for the refused task is released: no file of that name is left.
        QVERIFY(!QFile::exists(folder() + "f100.bin")); // the reserved name is released

        const QString ok = newId();
        QVERIFY(add("f163.bin", ok, "f163.bin"));
        QTRY_COMPARE(rec->count("finished", ok, 0), 1);
        QVERIFY(rec->has("add", ok));
        const DownTaskRecord row = db.GetDownRecord(ok.toStdString());
        QCOMPARE(row.fileStatus, 1);
        QCOMPARE(row.totleSize, 163);
        QCOMPARE(row.currSize, 163);
        QCOMPARE(row.fileTime, TodayText());
        // fileTime is today's text and the file's digest matches the server's 163 bytes.
        QCOMPARE(TestFileServer::fileSha256(pathOf(ok)), TestFileServer::sha256(163));

        // Added again: already complete, finished at once without a transfer.
        const auto before = server.requests().size();
        // RemoveDownTask drops the manager's task but keeps the row, so the second add finds it
        // complete.
        manager.RemoveDownTask(ok);
        QVERIFY(add("f163.bin", ok, "f163.bin"));
        QTRY_COMPARE(rec->count("finished", ok, 0), 2);
        // No request at all, not even a size probe, for a task whose row is already finished.
        QCOMPARE(server.requests().size(), before);
    }

    void resumesFortyOfAHundredMegabytes()
    {
        server.addFile("f100m.bin", 100 * MiB);
        const QString id = newId();
        const QString path = seedPartialTask(id, "f100m.bin", 100 * MiB, 40 * MiB);
        // The name and URL given here are ignored: the seeded row's URL is the one requested.
        QVERIFY(manager.AddDownTask("ignored", id, "http://ignored/", {}, {}, 0, 0, 1, {}));
        QTRY_VERIFY_WITH_TIMEOUT(rec->count("finished", id, 0) == 1, 60000);
        const auto progress = rec->progress(id);
        QVERIFY(!progress.empty());
        // The first progress is 40, from 40 of 100 MiB already on disk.
        QCOMPARE(progress.front(), 40);
        const auto requests = server.requests();
        QVERIFY(std::any_of(requests.begin(), requests.end(), [](const std::string &r) {
            // The range starts at 40 * 1048576 = 41943040, the first byte the seeded file lacks.
            return r.starts_with("GET /files/f100m.bin|bytes=41943040-");
        }));
        QCOMPARE(pathOf(id), path);
        QCOMPARE(TestFileServer::fileSha256(path), TestFileServer::sha256(100 * MiB));
    }

    void aServerIgnoringTheRangeRestartsFromZero()
    {
        server.addFile("norange.bin", 3 * MiB);
        server.setFault("norange.bin", {0, true, -1, 0});
        const QString id = newId();
        const QString path = seedPartialTask(id, "norange.bin", 3 * MiB, MiB);
        QVERIFY(manager.AddDownTask("x", id, {}, {}, {}, 0, 0, 1, {}));
        QTRY_VERIFY_WITH_TIMEOUT(rec->count("finished", id, 0) == 1, 30000);
        // The final size is exactly 3 MiB, so the seeded 1 MiB was not kept in front of the whole
        // file the server sent.
        QCOMPARE(QFileInfo(path).size(), 3 * MiB);
        QCOMPARE(TestFileServer::fileSha256(path), TestFileServer::sha256(3 * MiB));
        server.clearFaults();
    }

    void errorPagesFailWithoutWritingThem_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("fileStatus");
        // A 404 ends the task for good with fileStatus -1. A 500 leaves it at 0 so it can be
        // resumed.
        QTest::newRow("404: kept as failed, with its reason") << 404 << -1;
        QTest::newRow("500: resumable") << 500 << 0;
    }

    void errorPagesFailWithoutWritingThem()
    {
        QFETCH(int, status);
        QFETCH(int, fileStatus);
        const std::string file = "err" + std::to_string(status) + ".bin";
        server.addFile(file, MiB);
        server.setFault(file, {status, false, -1, 0});
        const QString id = newId();
        QVERIFY(add(QString::fromStdString(file), id, file));
        // The failure shows as one progress event of -1.
        QTRY_VERIFY(rec->count("progress", id, -1) == 1);
        QVERIFY(!rec->has("finished", id));
        const DownTaskRecord row = db.GetDownRecord(id.toStdString());
        QCOMPARE(row.fileStatus, fileStatus);
        QCOMPARE(row.currSize, 0);
        // Nothing of the error page is written: the part is empty, or absent, which QFileInfo also
        // reports as size 0.
        QCOMPARE(QFileInfo(partOf(id)).size(), 0);
        QVERIFY(rec->has("failed", id));
        // Only the 404 reason names its status code; the 500 reason must not contain "500".
        QVERIFY2(rec->reasons.back().contains(QString::number(status)) == (status == 404),
                 qPrintable(rec->reasons.back()));
        QVERIFY(!QFile::exists(pathOf(id)));

        // Deleting the failed task (no worker runs) sends 101 once and removes the partial file (a task the
        // server refused has released its empty one already).
        const QString path = partOf(id);
        // A resumable failure (500) keeps its empty .part file; the 404 task has released it
        // already.
        QCOMPARE(QFile::exists(path), fileStatus == 0);
        manager.DeleteDownTask(id);
        QTRY_COMPARE(rec->count("finished", id, 101), 1);
        QVERIFY(!QFile::exists(path));
        QVERIFY(db.GetDownRecord(id.toStdString()).uid.empty());
        QVERIFY(manager.IsDownTaskIdle(id));
        server.clearFaults();
    }

    void aDroppedConnectionIsResumed()
    {
        server.addFile("drop.bin", 8 * MiB);
        // Both requests, probe and transfer, are cut after 3 MiB.
        server.setFault("drop.bin", {0, false, 3 * MiB, 2}); // the size probe, then the transfer
        const QString id = newId();
        QVERIFY(add("drop.bin", id, "drop.bin"));
        QTRY_VERIFY_WITH_TIMEOUT(rec->count("progress", id, -1) == 1, 30000);
        const DownTaskRecord failed = db.GetDownRecord(id.toStdString());
        QCOMPARE(failed.fileStatus, 0);
        // The row records exactly the 3 MiB that reached the .part file.
        QCOMPARE(failed.currSize, 3 * MiB);
        QCOMPARE(QFileInfo(partOf(id)).size(), 3 * MiB);
        QVERIFY(!QFile::exists(pathOf(id))); // a half file never carries the final name

        // Adding the same id again resumes the stopped task.
        QVERIFY(add("drop.bin", id, "drop.bin")); // the view's start button
        QTRY_VERIFY_WITH_TIMEOUT(rec->count("finished", id, 0) == 1, 30000);
        const auto requests = server.requests();
        QVERIFY(std::any_of(requests.begin(), requests.end(),
                            [](const std::string &r) { return r == "GET /files/drop.bin|bytes=3145728-"; }));
        QCOMPARE(TestFileServer::fileSha256(pathOf(id)), TestFileServer::sha256(8 * MiB));
    }

    // A reply that does not carry exactly the rest of the file is never a finished file: a short one is resumed
    // later, one at another offset or of another size is not written at all, one running past the size
    // empties the part. Once the server is right again, the same task ends with the right bytes.
    void repliesThatDoNotCompleteTheFile_data()
    {
        QTest::addColumn<std::int64_t>("truncateBody");
        QTest::addColumn<std::int64_t>("rangeShift");
        QTest::addColumn<std::int64_t>("claimedTotal");
        QTest::addColumn<bool>("ignoreRange");
        QTest::addColumn<std::int64_t>("announced"); // the size the row holds from its probe
        QTest::addColumn<std::int64_t>("partAfter");
        // A 206 cut 100000 bytes short leaves the seeded 1 MiB plus those 100000 bytes; that is a
        // resumable part.
        QTest::newRow("short 206") << std::int64_t(100000) << std::int64_t(0) << std::int64_t(0) << false
                                   << 4 * MiB << MiB + 100000;
        // A 206 starting 4096 bytes off, or one claiming an 8 MiB total, is not written: the part
        // stays at the seeded 1 MiB.
        QTest::newRow("206 at another offset")
            << std::int64_t(-1) << std::int64_t(4096) << std::int64_t(0) << false << 4 * MiB << MiB;
        QTest::newRow("206 of another total")
            << std::int64_t(-1) << std::int64_t(0) << 8 * MiB << false << 4 * MiB << MiB;
        // The row says 3 MiB but the server sends all 4 MiB with a 200, so the part is emptied to
        // 0 bytes.
        QTest::newRow("200 longer than announced")
            << std::int64_t(-1) << std::int64_t(0) << std::int64_t(0) << true << 3 * MiB << std::int64_t(0);
    }

    void repliesThatDoNotCompleteTheFile()
    {
        QFETCH(std::int64_t, truncateBody);
        QFETCH(std::int64_t, rangeShift);
        QFETCH(std::int64_t, claimedTotal);
        QFETCH(bool, ignoreRange);
        QFETCH(std::int64_t, announced);
        QFETCH(std::int64_t, partAfter);
        // next has not been advanced yet for this row, so each data row gets its own file name and
        // fault.
        const std::string file = "bent" + std::to_string(next) + ".bin";
        server.addFile(file, 4 * MiB);
        TestFileServer::Fault fault;
        fault.ignoreRange = ignoreRange;
        fault.truncateBody = truncateBody;
        fault.rangeShift = rangeShift;
        fault.claimedTotal = claimedTotal;
        server.setFault(file, fault);
        const QString id = newId();
        const QString path = seedPartialTask(id, file, announced, MiB); // an older version's partial file
        QVERIFY(manager.AddDownTask("x", id, {}, {}, {}, 0, 0, 1, {}));
        QTRY_VERIFY_WITH_TIMEOUT(rec->count("progress", id, -1) == 1, 30000);
        QVERIFY(!rec->has("finished", id));
        // The seeded final-name file is gone, moved to the .part name, and no complete file has
        // taken the name.
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QFileInfo(PartFilePath(path)).size(), partAfter);
        const DownTaskRecord row = db.GetDownRecord(id.toStdString());
        QCOMPARE(row.fileStatus, 0);
        QCOMPARE(row.currSize, partAfter);

        server.clearFaults();
        // Only a row whose size matches the server's 4 MiB can be finished by a retry; the 3 MiB
        // row stops here.
        if (announced != 4 * MiB)
            return; // the row's size is the server's no longer: the view deletes it and starts again
        QVERIFY(manager.AddDownTask("x", id, {}, {}, {}, 0, 0, 1, {}));
        QTRY_VERIFY_WITH_TIMEOUT(rec->count("finished", id, 0) == 1, 30000);
        QCOMPARE(TestFileServer::fileSha256(path), TestFileServer::sha256(4 * MiB));
        QVERIFY(!QFile::exists(PartFilePath(path)));
    }

    void aFreshDownloadWithAShortBodyIsNotFinished()
    {
        server.addFile("short.bin", 2 * MiB);
        TestFileServer::Fault fault;
        fault.truncateBody = 300000;
        server.setFault("short.bin", fault);
        const QString id = newId();
        QVERIFY(add("short.bin", id, "short.bin"));
        QTRY_VERIFY_WITH_TIMEOUT(rec->count("progress", id, -1) == 1, 30000);
        QVERIFY(!rec->has("finished", id));
        // The row took its size from the probe's range answer, not from the short body.
        QCOMPARE(db.GetDownRecord(id.toStdString()).totleSize, 2 * MiB); // the probe asked for a range
        // The part holds exactly the 300000 bytes received, and the row is not finished.
        QCOMPARE(QFileInfo(partOf(id)).size(), 300000);
        server.clearFaults();
        QVERIFY(add("short.bin", id, "short.bin"));
        QTRY_VERIFY_WITH_TIMEOUT(rec->count("finished", id, 0) == 1, 30000);
        QCOMPARE(TestFileServer::fileSha256(pathOf(id)), TestFileServer::sha256(2 * MiB));
    }

    // The same task again after its row was lost: the complete file is recognised by its size and kept; a
    // file of that name with another size is not the task's.
    void aCompleteFileWhoseRowWasLostIsNotFetchedAgain()
    {
        server.addFile("again.bin", 64 * 1024);
        const QString first = newId();
        QVERIFY(add("again.bin", first, "again.bin"));
        QTRY_COMPARE(rec->count("finished", first, 0), 1);
        const QString path = pathOf(first);
        manager.RemoveDownTask(first);
        // Both the task and its row are gone, so the next add knows nothing of the earlier
        // download.
        db.DeleteDownRecord(first.toStdString());

        const auto before = server.requests().size();
        QVERIFY(add("again.bin", first, "again.bin"));
        QTRY_COMPARE(rec->count("finished", first, 0), 2);
        QCOMPARE(pathOf(first), path);
        QCOMPARE(db.GetDownRecord(first.toStdString()).fileStatus, 1);
        // One new request, the probe: the size it reports matches the file on disk, so the file is
        // kept.
        QCOMPARE(server.requests().size(), before + 1); // the size probe only
        QVERIFY(!QFile::exists(folder() + "again(1).bin"));
        QVERIFY(!QFile::exists(folder() + "again(1).bin.part"));

        // The same name now has one more byte on the server, so the file on disk no longer matches
        // it.
        server.addFile("again.bin", 64 * 1024 + 1); // the server's file changed
        const QString second = newId();
        QVERIFY(add("again.bin", second, "again.bin"));
        QTRY_COMPARE(rec->count("finished", second, 0), 1);
        // The existing 64 KiB file is not the new task's, so the new task gets the next free name,
        // with (1) before the extension.
        QCOMPARE(pathOf(second), folder() + "again(1).bin");
        QCOMPARE(QFileInfo(path).size(), 64 * 1024);
    }

    void aFileThatCannotBeOpenedFailsWithItsReason()
    {
        server.addFile("blocked.bin", 64 * 1024);
        const QString id = newId();
        const QString path = seedPartialTask(id, "blocked.bin", 64 * 1024, 0);
        QFile::remove(path);
        // A folder at the .part path makes opening the part for writing fail.
        QVERIFY(QDir().mkpath(PartFilePath(path))); // where the bytes would go
        QVERIFY(manager.AddDownTask("x", id, {}, {}, {}, 0, 0, 1, {}));
        QTRY_VERIFY(rec->has("failed", id));
        QTRY_COMPARE(rec->count("progress", id, -1), 1);
        // The failure reason names the path that could not be opened.
        QVERIFY(rec->reasons.back().contains(PartFilePath(path)));
        QVERIFY(!rec->has("finished", id));
        QDir(PartFilePath(path)).removeRecursively();
    }

    void namesWithSpacesAndChinese()
    {
        const std::string file = "第1讲 讲义.pdf";
        server.addFile(file, 4096);
        const QString a = newId();
        const QString b = newId();
        QVERIFY(add(QString::fromStdString(file), a, file));
        QVERIFY(add(QString::fromStdString(file), b, file));
        QTRY_COMPARE(rec->count("finished", a, 0), 1);
        QTRY_COMPARE(rec->count("finished", b, 0), 1);
        // The saved name drops the space; the second task with the same name gets (1) before the
        // extension.
        QCOMPARE(QFileInfo(pathOf(a)).fileName(), QString::fromUtf8("第1讲讲义.pdf"));
        QCOMPARE(QFileInfo(pathOf(b)).fileName(), QString::fromUtf8("第1讲讲义(1).pdf"));
        // The row keeps the name as given, space included.
        QCOMPARE(db.GetDownRecord(a.toStdString()).fileName, file);
        const auto requests = server.requests();
        QVERIFY(std::any_of(requests.begin(), requests.end(), [](const std::string &r) {
            // The request path carries the name percent-encoded, the space as %20.
            return r.starts_with("GET /files/%E7%AC%AC1%E8%AE%B2%20%E8%AE%B2%E4%B9%89.pdf|");
        }));
    }

    void pauseSendsOnlyMinusOneUntilResumed()
    {
        const QString id = startSlowTask("slow.bin", 24 * MiB, 5);
        QVERIFY(!id.isEmpty());
        manager.PauseDownTask(id);
        QTRY_VERIFY_WITH_TIMEOUT(rec->count("progress", id, -1) >= 1, 5000);
        const std::size_t pausedAt = rec->progress(id).size();
        const qint64 sizeAtPause = QFileInfo(partOf(id)).size();
        QTest::qWait(2500);
        const auto during = rec->progress(id);
        // From the index of the first -1 seen to the end, every progress value is -1: a paused
        // task keeps reporting, only with -1.
        for (std::size_t i = pausedAt - 1; i < during.size(); ++i)
            QCOMPARE(during[i], -1);
        // The part did not grow during the 2.5 seconds of pause.
        QCOMPARE(QFileInfo(partOf(id)).size(), sizeAtPause);
        // A paused task is not idle.
        QVERIFY(!manager.IsDownTaskIdle(id));

        // The view's start button re-adds the running task: only the pause is cleared.
        QVERIFY(manager.AddDownTask("changed", id, "http://elsewhere/", {}, {}, 0, 0, 1, {}));
        server.setThrottle(0);
        QTRY_VERIFY_WITH_TIMEOUT(rec->count("finished", id, 0) == 1, 30000);
        QVERIFY(rec->progress(id).back() > 0);
        QCOMPARE(TestFileServer::fileSha256(pathOf(id)), TestFileServer::sha256(24 * MiB));
        QCOMPARE(db.GetDownRecord(id.toStdString()).fileName, "slow.bin");
    }

    void deletingARunningTaskLeavesNoPartialFile()
    {
        const QString id = startSlowTask("del.bin", 32 * MiB, 5);
        QVERIFY(!id.isEmpty());
        const QString path = partOf(id);
        QVERIFY(QFile::exists(path));
        // A view that asks the manager again while it handles the stop (on the same thread).
        bool idleWhenStopped = false;
        // The handler runs on this thread while the manager emits 101, so it sees the manager's
        // state at that moment.
        const auto asking = connect(manager.notifier(), &DownloadNotifier::downFinished, this,
                                    [&](const QString &task, int code) {
                                        if (task == id && code == 101)
                                            idleWhenStopped = manager.IsDownTaskIdle(id);
                                    });
        manager.DeleteDownTask(id);
        disconnect(asking);
        // The check comes right after DeleteDownTask with no wait, so 101 was sent inside the call
        // with the task already idle.
        QVERIFY(idleWhenStopped);
        QTRY_COMPARE(rec->count("finished", id, 101), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path), 10000);
        // The extra 300 ms lets a late second 101, or a finished 0 from the worker, show up if one
        // were sent.
        QTest::qWait(300);
        QCOMPARE(rec->count("finished", id, 101), 1);
        QVERIFY(!rec->has("finished", id) || rec->count("finished", id, 0) == 0);
        QVERIFY(db.GetDownRecord(id.toStdString()).uid.empty());
        server.setThrottle(0);
    }

    // Deleted just as its transfer ends: the deletion wins whatever the worker was about to save.
    void deletingATaskAsItsTransferEndsLeavesNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("transfer complete") << 0;
        QTest::newRow("transfer failed") << 500;
    }

    void deletingATaskAsItsTransferEndsLeavesNothing()
    {
        QFETCH(int, status);
        const std::string file = "race" + std::to_string(status) + ".bin";
        server.addFile(file, 2 * MiB);
        const QString id = newId();
        const QString path = seedPartialTask(id, file, 2 * MiB, MiB);
        server.setFault(file, {status, false, -1, 0});
        // The hook deletes the task from within the moment its transfer ends, before the worker's
        // result is saved.
        CDownLoader::setTransferEndedHook([&](const QString &task) {
            if (task == id)
                manager.DeleteDownTask(id);
        });
        QVERIFY(manager.AddDownTask("x", id, {}, {}, {}, 0, 0, 1, {}));
        QTRY_COMPARE(rec->count("finished", id, 101), 1);
        QTRY_VERIFY(manager.IsDownTaskIdle(id));
        QTRY_VERIFY(!QFile::exists(PartFilePath(path)));
        CDownLoader::setTransferEndedHook({});
        // The final name never appears, so the save lost to the delete.
        QVERIFY(!QFile::exists(path)); // a save that won would have renamed the part first
        QVERIFY(db.GetDownRecord(id.toStdString()).uid.empty());
        QCOMPARE(rec->count("finished", id, 0), 0);
        server.clearFaults();
    }

    void aTaskWhoseFolderIsGoneStartsAgainInTheCurrentFolder()
    {
        server.addFile("moved.bin", 64 * 1024);
        const QString id = newId();
        DownTaskRecord r;
        r.uid = id.toStdString();
        r.fileName = "moved.bin";
        r.fileUrl = server.url("moved.bin");
        // The row points into a folder that does not exist; the task must not be resumed there.
        r.filePath = (Paths::home() + "gone/moved.bin").toStdString();
        r.currSize = 1000;
        r.totleSize = 64 * 1024;
        db.SaveDownRecord(r);
        QVERIFY(add("moved.bin", id, "moved.bin"));
        QTRY_COMPARE(rec->count("finished", id, 0), 1);
        // The task starts over in the current download folder under its plain name.
        QCOMPARE(pathOf(id), folder() + "moved.bin");
        QCOMPARE(TestFileServer::fileSha256(pathOf(id)), TestFileServer::sha256(64 * 1024));
    }

    void twentyTasksAtOnce()
    {
        std::vector<QString> ids;
        for (int i = 0; i < 20; ++i) {
            const std::string file = "many" + std::to_string(i) + ".bin";
            // Each file gets its own size and seed (100 + i), so a task that wrote another task's
            // bytes would fail its digest check.
            server.addFile(file, 2 * MiB + i, std::uint32_t(100 + i));
            ids.push_back(newId());
            QVERIFY(add(QString::fromStdString(file), ids.back(), file));
        }
        for (int i = 0; i < 20; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(rec->count("finished", ids[i], 0) == 1, 60000);
            QCOMPARE(TestFileServer::fileSha256(pathOf(ids[i])),
                     TestFileServer::sha256(2 * MiB + i, 100 + i));
        }
    }

    void quittingEndsRunningTransfersAndKeepsTheirRows()
    {
        const QString id = startSlowTask("quit.bin", 64 * MiB, 3);
        QVERIFY(!id.isEmpty());
        // Shutdown stops the transfer and saves its progress, so the row can be checked right
        // away.
        manager.Shutdown(); // returns once the worker has ended, long before the file could be complete
        server.setThrottle(0);
        const DownTaskRecord row = db.GetDownRecord(id.toStdString());
        QCOMPARE(row.fileStatus, 0);
        QVERIFY(row.currSize > 0 && row.currSize < 64 * MiB);
        // The row's currSize equals the part's size: nothing received was left unsaved.
        QCOMPARE(QFileInfo(partOf(id)).size(), row.currSize);
        QVERIFY(manager.IsDownTaskIdle(id));

        // The manager takes tasks again after Shutdown, and this add resumes from the saved bytes.
        QVERIFY(add("quit.bin", id, "quit.bin")); // the next start resumes it
        QTRY_VERIFY_WITH_TIMEOUT(rec->count("finished", id, 0) == 1, 30000);
        QCOMPARE(TestFileServer::fileSha256(pathOf(id)), TestFileServer::sha256(64 * MiB));
    }

    void aFullDiskRefusesTheDownload()
    {
        const QString mountPoint = Paths::home() + "tinydisk";
        QDir().mkpath(mountPoint);
        // A 1 MB tmpfs cannot hold the 2 MiB file; mounting it needs root, so without root the
        // slot is skipped.
        if (::mount("tmpfs", mountPoint.toUtf8().constData(), "tmpfs", 0, "size=1m") != 0)
            QSKIP("a 1 MB file system cannot be mounted here (needs root)");
        const std::string saved = db.GetDownloadPath();
        db.SaveDownloadPath(mountPoint.toStdString());
        server.addFile("two.bin", 2 * MiB);
        const QString id = newId();
        QVERIFY(add("two.bin", id, "two.bin"));
        // The disk warning has an empty id; the task itself is then refused.
        QTRY_VERIFY(rec->has("disk", {}));
        QTRY_VERIFY(rec->has("refused", id));
        // Refusing happens before anything is written: the small disk holds no files.
        QVERIFY(QDir(mountPoint).entryList(QDir::Files).isEmpty());

        // A resumed task is not checked again: the disk fills up during the transfer. The row then holds
        // exactly the bytes that reached the file.
        const QString resumed = newId();
        const QString path = seedPartialTask(resumed, "two.bin", 2 * MiB, 0);
        // The empty seeded file is moved onto the small disk, so the resume writes there.
        QVERIFY(QFile::rename(path, mountPoint + "/two.bin"));
        DownTaskRecord r = db.GetDownRecord(resumed.toStdString());
        // The row is deleted and saved again, because saving over an existing row keeps its old
        // file path.
        db.DeleteDownRecord(r.uid);
        r.filePath = (mountPoint + "/two.bin").toStdString();
        db.SaveDownRecord(r);
        QVERIFY(manager.AddDownTask("two.bin", resumed, {}, {}, {}, 0, 0, 1, {}));
        QTRY_VERIFY_WITH_TIMEOUT(rec->count("progress", resumed, -1) == 1, 20000);
        const DownTaskRecord failed = db.GetDownRecord(resumed.toStdString());
        QCOMPARE(failed.fileStatus, 0);
        // The transfer stopped partway when the disk filled, with some bytes written but not all.
        QVERIFY(failed.currSize > 0 && failed.currSize < 2 * MiB);
        // The part and the row agree on the bytes written.
        QCOMPARE(QFileInfo(mountPoint + "/two.bin.part").size(), failed.currSize);
        QVERIFY(!rec->has("finished", resumed));
        db.SaveDownloadPath(saved);
        ::umount(mountPoint.toUtf8().constData());
    }
};

QTEST_GUILESS_MAIN(DownloadFlowTest)
#include "DownloadFlowTest.moc"
