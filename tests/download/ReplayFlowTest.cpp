/*
 * Drives replay downloads end to end against a local TestFileServer. Each test adds a task through
 * the CDownManager singleton and waits on DownloadNotifier signals, which initTestCase records
 * into the progress, finished and added vectors. It then checks the CDbManager row and the file on
 * disk against the server's generated content. The tests share one server, one signed-in user and
 * these vectors, so every test uses its own task ids and sets the throttle back to 0 after
 * throttling. The last two tests build CGrDownLoadManager directly with their own notifier to
 * check what happens when a manager is destroyed while its engine still reports.
 */
#include "TestFileServer.h"

#include "download/CDbManager.h"
#include "download/CDownManager.h"
#include "download/CGrDownLoadManager.h"
#include "download/DownloadFolder.h"
#include "download/DownloadNotifier.h"
#include "download/FileNames.h"
#include "download/ReplayFinish.h"
#include "platform/base/Paths.h"
#include "tests/support/ClientHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace kelo;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

// An engine whose thread makes its last report while the engine is being ended, as an aborted transfer still
// reports its progress once.
class LastWordEngine final : public IVodDownload
{
public:
    // m_ending is set under the lock before the notify so the thread's wait predicate cannot miss
    // it; the join then holds destruction until the thread's single status report has run.
    ~LastWordEngine() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_ended.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    void SetDomain(const std::string &) override {}
    void SetOption(int) override {}
    void SetDownloadId(const std::string &, int) override {}
    void SetFilePath(const std::string &) override {}
    void SetCachePath(const std::string &) override {}
    void SetSink(IVodDownloadSink *sink) override { m_sink = sink; }
    int Start() override
    {
        // The thread blocks until the destructor sets m_ending and only then reports, so the one
        // report always lands while the owning manager is destroying this engine; the lock is
        // released first so the sink is not called under m_mutex.
        m_thread = std::thread([this] {
            std::unique_lock lock(m_mutex);
            m_ended.wait(lock, [this] { return m_ending; });
            lock.unlock();
            // Reads m_sink as given by SetSink, so SetSink must come before Start.
            m_sink->OnVodDownloadStatus(0, VODDOWNLOAD_RUNNING, 50, 0);
        });
        return 0;
    }
    void Stop() override {}
    void Pause() override {}
    void Resume() override {}

private:
    IVodDownloadSink *m_sink = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_ending = false;
    std::thread m_thread;
};

} // namespace

// Replay tasks (provider 2) through the download manager, with the class window's finish bookkeeping.
class ReplayFlowTest : public QObject
{
    Q_OBJECT

private:
    TestFileServer server;
    CDownManager &manager = CDownManager::instance();
    CDbManager &db = CDbManager::instance();
    // Every downProgress emission as (task id, percent) in arrival order; progressOf filters it
    // per id.
    std::vector<std::pair<QString, int>> progress;
    // One (task id, code) pair per downFinished, appended only after CompleteReplayTask has run
    // for code 0.
    std::vector<std::pair<QString, int>> finished;
    std::vector<QString> added;

    // Replaces the manager's user; the domain is the replay base URL, and an empty one leaves the
    // engine unable to start, as the r5 case shows.
    void signIn(const std::string &domain)
    {
        UserModel user;
        user.userId = "replayuser";
        user.GrVideoDomainPath = domain;
        manager.SetUser(user);
    }
    // Provider 2 with a live id creates a replay; calling again with the same id, provider 1 and
    // an empty live id is how the tests resume a stored replay.
    bool addReplay(const QString &id, const std::string &liveId, int provider = 2)
    {
        return manager.AddDownTask(QString::fromUtf8("第3讲 直播--回放.gr"), id, {}, "s", "l", 5, 1, provider,
                                   liveId);
    }
    std::vector<int> progressOf(const QString &id) const
    {
        std::vector<int> out;
        for (const auto &[task, p] : progress) {
            if (task == id)
                out.push_back(p);
        }
        return out;
    }
    // Counts exact (id, code) pairs, so a duplicate finish shows up as 2 rather than passing.
    int finishCount(const QString &id, int code) const
    {
        return int(std::count(finished.begin(), finished.end(), std::make_pair(id, code)));
    }
    // After a delete the returned record has an empty uid, which is what the delete test checks.
    DownTaskRecord row(const QString &id) { return db.GetDownRecord(id.toStdString()); }

private slots:
    void initTestCase()
    {
        // Stops before emptyTestHome runs when home is unset, so the wipe never targets an empty
        // path.
        QVERIFY2(!Paths::home().isEmpty(), "KELO_HOME names the folder this test may empty");
        kelo::testing::emptyTestHome();
        signIn(server.base() + "/replay/");
        QVERIFY(!DownloadFolder::CheckDownloadPath(true).empty());
        DownloadNotifier *n = manager.notifier();
        connect(n, &DownloadNotifier::downProgress, this,
                [this](const QString &id, int p) { progress.emplace_back(id, p); });
        // The class window: the replay bookkeeping runs before the views see the finish.
        connect(n, &DownloadNotifier::downFinished, this, [this](const QString &id, int code) {
            // The bookkeeping runs before the pair is appended, so once finishCount sees code 0
            // the row already holds the completed values the tests compare.
            if (code == 0)
                CompleteReplayTask(id);
            finished.emplace_back(id, code);
        });
        connect(n, &DownloadNotifier::downAddTask, this,
                [this](const DownTaskRecord &r) { added.push_back(QString::fromStdString(r.uid)); });
    }

    // Stops the singleton's work before the test object, and with it the server member, is
    // destroyed.
    void cleanupTestCase() { manager.Shutdown(); }

    void aFinishedReplayIsCompletedByTheWindow()
    {
        // The same size and seed feed sha256 below, so the downloaded file is compared byte for
        // byte without a stored copy.
        server.addFile("gr21", 3 * MiB + 21, 21);
        QVERIFY(addReplay("r1", "gr21"));
        QTRY_VERIFY(!added.empty() && added.back() == "r1");
        QTRY_COMPARE_WITH_TIMEOUT(finishCount("r1", 0), 1, 30000);
        // Entries have the form "METHOD target|range", hence the prefix match on the method and
        // path.
        const auto requests = server.requests();
        QCOMPARE(std::count_if(requests.begin(), requests.end(),
                               [](const std::string &r) { return r.starts_with("GET /replay/gr21"); }),
                 1); // no size probe for replays: the transfer is the one request
        const DownTaskRecord done = row("r1");
        QCOMPARE(done.fileStatus, 1);
        QCOMPARE(done.down_curr_percent, 100);
        QCOMPARE(done.totleSize, 3 * MiB + 21);
        QCOMPARE(done.fileTime, TodayText());
        QCOMPARE(done.videoProvider, 2);
        QCOMPARE(done.liveDownId, "gr21");
        QCOMPARE(TestFileServer::fileSha256(QString::fromStdString(done.filePath)),
                 TestFileServer::sha256(3 * MiB + 21, 21));
        QVERIFY(manager.IsDownTaskIdle("r1"));
        QVERIFY(!QFileInfo::exists(CGrDownLoadManager::CacheFolder(done.filePath)));
        QVERIFY(!progressOf("r1").empty());
        QCOMPARE(progressOf("r1").front(), 0);
    }

    void pausingAReplaySendsMinusOneAndTheViewResumesIt()
    {
        server.addFile("gr22", 24 * MiB, 22);
        // At 6 MiB per second the 24 MiB file takes about four seconds, leaving time to pause
        // mid-transfer.
        server.setThrottle(6 * MiB);
        QVERIFY(addReplay("r2", "gr22"));
        QTRY_VERIFY_WITH_TIMEOUT(progressOf("r2").size() >= 2, 20000);
        manager.PauseDownTask("r2");
        // Index of the first report that may follow the pause.
        const std::size_t at = progressOf("r2").size();
        QTRY_VERIFY_WITH_TIMEOUT(progressOf("r2").size() >= at + 2, 10000); // the engine keeps reporting
        QTest::qWait(300);
        const auto during = progressOf("r2");
        // Starts one past the pause point, skipping a report that may already have been in flight
        // when PauseDownTask returned; every later report must be -1.
        for (std::size_t i = at + 1; i < during.size(); ++i)
            QCOMPARE(during[i], -1);

        // The downloads view passes provider 1 and no id: the stored replay is resumed.
        server.setThrottle(0);
        // Same id r2, so the stored task is resumed rather than a new one added.
        QVERIFY(addReplay("r2", {}, 1));
        QTRY_COMPARE_WITH_TIMEOUT(finishCount("r2", 0), 1, 30000);
        QVERIFY(progressOf("r2").back() >= 0);
        const DownTaskRecord done = row("r2");
        // The row keeps provider 2 even though the resume call passed 1.
        QCOMPARE(done.videoProvider, 2);
        QCOMPARE(done.fileStatus, 1);
        QCOMPARE(TestFileServer::fileSha256(QString::fromStdString(done.filePath)),
                 TestFileServer::sha256(24 * MiB, 22));
    }

    void deletingARunningReplayRemovesItsFiles()
    {
        server.addFile("gr23", 24 * MiB, 23);
        server.setThrottle(6 * MiB);
        QVERIFY(addReplay("r3", "gr23"));
        QTRY_VERIFY_WITH_TIMEOUT(progressOf("r3").size() >= 2, 20000);
        // Read before the delete, because afterwards the row is gone.
        const std::string path = row("r3").filePath;
        manager.DeleteDownTask("r3");
        // Exactly one finish, with code 101, for the deleted task.
        QTRY_COMPARE(finishCount("r3", 101), 1);
        QVERIFY(!QFileInfo::exists(QString::fromStdString(path)));
        QVERIFY(!QFileInfo::exists(CGrDownLoadManager::CacheFolder(path)));
        QVERIFY(row("r3").uid.empty());
        server.setThrottle(0);
    }

    void aReplayThatFailsOrCannotStartSendsMinusOne()
    {
        // The server has no such name and answers 404, so the task fails rather than completes.
        QVERIFY(addReplay("r4", "no-such-replay"));
        QTRY_VERIFY(!progressOf("r4").empty() && progressOf("r4").back() == -1);
        QCOMPARE(finishCount("r4", 0), 0);

        signIn(std::string()); // no replay domain: the engine cannot start
        QVERIFY(addReplay("r5", "gr21"));
        QTRY_VERIFY(!progressOf("r5").empty() && progressOf("r5").back() == -1);

        // Started again once the engine can run ("开始下载" of the view).
        signIn(server.base() + "/replay/");
        QVERIFY(addReplay("r5", {}, 1));
        QTRY_COMPARE_WITH_TIMEOUT(finishCount("r5", 0), 1, 30000);
        QCOMPARE(row("r5").fileStatus, 1);
    }

    // The engine's thread reports until it has joined: a manager destroyed meanwhile must still hold the
    // fields those reports read (a use after free that AddressSanitizer shows in `make test-asan`).
    void aReplayManagerEndedWhileTheEngineReports()
    {
        server.addFile("gr24", 24 * MiB, 24);
        server.setThrottle(6 * MiB);
        // A notifier of its own, so these reports never reach the manager's vectors.
        DownloadNotifier notifier;
        std::mutex mutex;
        QStringList ids;
        // DirectConnection runs the slot on the engine's thread, hence the mutex around ids.
        connect(&notifier, &DownloadNotifier::downProgress, this,
                [&](const QString &id, int) {
                    std::lock_guard lock(mutex);
                    ids << id;
                },
                Qt::DirectConnection);
        auto reports = [&] {
            std::lock_guard lock(mutex);
            return ids.size();
        };
        const std::string target = (Paths::home() + "ended.gr").toStdString();
        // Each round waits for one more report than the round before, then destroys the manager
        // while the throttled transfer is still running.
        for (int round = 0; round < 3; ++round) {
            auto gr = std::make_unique<CGrDownLoadManager>(&notifier);
            QCOMPARE(gr->StartDownload(server.base() + "/replay/", "ended", "gr24", target), 0);
            QTRY_VERIFY_WITH_TIMEOUT(reports() > round, 20000);
            gr.reset();
        }
        std::lock_guard lock(mutex);
        // Every report, including any sent during destruction, must carry the "ended" task id.
        QCOMPARE(ids.filter("ended").size(), ids.size());
        server.setThrottle(0);
    }

    // The engine's last report arrives while the manager is being destroyed: the manager must still be whole
    // (under AddressSanitizer a freed task id is a reported use after free).
    void aReportWhileTheEngineEndsFindsTheManagerWhole()
    {
        DownloadNotifier notifier;
        QStringList ids;
        connect(&notifier, &DownloadNotifier::downProgress, this, [&](const QString &id, int) { ids << id; },
                Qt::DirectConnection);
        const std::string id = "a-replay-whose-engine-reports-while-it-ends"; // long: its text is on the heap
        {
            // The injected LastWordEngine reports only while being destroyed, which happens inside
            // gr's destruction at the closing brace.
            CGrDownLoadManager gr(&notifier, std::make_unique<LastWordEngine>());
            QCOMPARE(gr.StartDownload(server.base() + "/replay/", id, "gr24",
                                      (Paths::home() + "last-word.gr").toStdString()),
                     0);
        }
        // Exactly one report, and its id must equal the long id read from the manager during its
        // destruction.
        QTRY_COMPARE(ids, QStringList {QString::fromStdString(id)}); // the report reaches the UI thread
    }
};

// Runs the private slots in declaration order under a QCoreApplication whose event loop the QTRY
// macros spin while waiting for signals.
QTEST_GUILESS_MAIN(ReplayFlowTest)
#include "ReplayFlowTest.moc"
