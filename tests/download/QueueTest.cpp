#include "DownloadEvents.h"

#include "FileDigest.h"
#include "download/CDbManager.h"
#include "download/CDownManager.h"
#include "download/DownloadFolder.h"
#include "download/FileNames.h"
#include "platform/base/Paths.h"
#include "tests/support/AdminClient.h"
#include "tests/support/ClientHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

using namespace kelo;
using kelo::testing::sha256Of;
using namespace std::chrono_literals;

namespace {


// The most tasks that had started and not yet ended at any point of the events.
int mostAtOnce(const std::vector<testing::DownloadEvent> &events)
{
    int most = 0;
    int now = 0;
    for (const testing::DownloadEvent &e : events) {
        if (e.kind == "add")
            most = std::max(most, ++now);
        else if (e.kind == "finished" || (e.kind == "progress" && e.value == -1))
            --now;
    }
    return most;
}

} // namespace

// The download queue against the reference service, whose files are sent slowly on request.
class QueueTest : public QObject
{
    Q_OBJECT

private:
    testing::DevServerProcess server {{"--no-broker"}};
    std::unique_ptr<testing::AdminClient> admin;
    std::unique_ptr<testing::DownloadEvents> rec;
    CDownManager &manager = CDownManager::instance();
    CDbManager &db = CDbManager::instance();
    Json::Value files;
    int next = 0;

    QString newId() { return QStringLiteral("queued%1").arg(++next); }
    std::string url(const std::string &file) const { return server.baseUrl() + "files/" + file; }
    bool add(const QString &id, const std::string &file, const QString &ext = ".bin")
    {
        return manager.AddDownTask(id + ext, id, QString::fromStdString(url(file)), "s", "l", 7, 1, 1, {});
    }
    QString pathOf(const QString &id) { return QString::fromStdString(db.GetDownRecord(id.toStdString()).filePath); }
    QByteArray served(const std::string &name) const
    {
        for (const Json::Value &f : files) {
            if (f["name"].asString() == name)
                return QByteArray::fromStdString(f["sha256"].asString());
        }
        return {};
    }
    void throttle(const std::string &file, std::int64_t bytesPerSecond)
    {
        Json::Value fault;
        fault["path"] = "/files/" + file;
        fault["bytesPerSecond"] = Json::Int64(bytesPerSecond);
        admin->post("/__admin/fault", fault);
    }
    // The Range headers the service received for a file.
    QStringList rangesOf(const std::string &file)
    {
        QStringList out;
        for (const Json::Value &r : admin->requests("/files/" + file))
            out << QString::fromStdString(r["headers"]["Range"].asString());
        return out;
    }

    // With one place: a task that runs (slowly) and one that waits behind it.
    std::pair<QString, QString> oneRunningOneWaiting(std::int64_t bytesPerSecond)
    {
        manager.setMaxRunning(1);
        throttle("replay.ccr", bytesPerSecond);
        const QString running = newId();
        const QString waiting = newId();
        add(running, "replay.ccr", ".ccr");
        add(waiting, "replay.ccr", ".ccr");
        if (!QTest::qWaitFor([&] { return rec->has("waiting", waiting); }, 10000))
            return {};
        return {running, waiting};
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!Paths::home().isEmpty(), "KELO_HOME names the folder this test may empty");
        kelo::testing::emptyTestHome();
        QVERIFY2(server.start(), server.error().c_str());
        admin = std::make_unique<testing::AdminClient>(server);
        httplib::Client client(server.host(), server.port());
        const auto res = client.Get("/__admin/files");
        QVERIFY(res);
        files = json::parse(res->body).value_or(Json::Value());
        QVERIFY(!served("textbook.pdf").isEmpty());
        UserModel user;
        user.userId = "queueuser";
        manager.SetUser(user);
        QVERIFY(db.createDb());
        QVERIFY(!DownloadFolder::CheckDownloadPath(true).empty());
        rec = std::make_unique<testing::DownloadEvents>(manager.notifier());
    }

    void init()
    {
        admin->post("/__admin/reset");
        rec->events.clear();
        rec->reasons.clear();
        manager.setRetryDelays({50ms, 50ms, 50ms});
        manager.setSpeedLimit(0);
        db.TakeResumeList();
    }

    void cleanup()
    {
        manager.Shutdown();
        QCOMPARE(rec->offUiThread, 0); // every event reached the receivers on the UI thread
    }

    // Five tasks with two places: never more than two transfer, they leave the queue in the order they were
    // added (what waits is always the tail of that order), the last three wait first, every file ends whole.
    void twoAtATimeInOrder()
    {
        manager.setMaxRunning(2);
        throttle("textbook.pdf", 2 * 1024 * 1024);
        QStringList ids;
        for (int i = 0; i < 5; ++i)
            ids << newId();
        QStringList wrongOrder;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            QStringList waiting;
            for (const QString &id : ids) {
                if (manager.IsDownTaskWaiting(id))
                    waiting << id;
            }
            if (waiting != ids.mid(ids.size() - waiting.size()))
                wrongOrder = waiting;
            if (manager.runningCount() > 2)
                wrongOrder = QStringList {"running:", QString::number(manager.runningCount())};
        });
        sampler.start(2);
        for (const QString &id : ids)
            QVERIFY(add(id, "textbook.pdf"));
        QTRY_COMPARE(rec->ids("waiting"), ids.mid(2));
        for (const QString &id : ids)
            QTRY_COMPARE_WITH_TIMEOUT(rec->count("finished", id, 0), 1, 30000);
        sampler.stop();
        QVERIFY2(wrongOrder.isEmpty(), qPrintable(wrongOrder.join(' ')));
        QCOMPARE(mostAtOnce(rec->events), 2);
        for (const QString &id : ids)
            QCOMPARE(sha256Of(pathOf(id)), served("textbook.pdf"));
        QTRY_COMPARE(manager.runningCount(), 0);
    }

    // Pausing the running task gives its place to the waiting one; resuming it waits for a place again and
    // continues from its bytes.
    void pausingStartsTheNextWaitingTask()
    {
        const auto [first, second] = oneRunningOneWaiting(512 * 1024);
        QVERIFY(rec->has("waiting", second));
        QTRY_VERIFY(!rec->progress(first).empty() && rec->progress(first).back() >= 2);
        QVERIFY(!rec->has("add", second));

        manager.PauseDownTask(first);
        QTRY_VERIFY(rec->has("add", second));
        QTRY_COMPARE(rec->progress(first).back(), -1);
        QVERIFY(manager.IsDownTaskWaiting(first) == false);

        QVERIFY(add(first, "replay.ccr", ".ccr")); // the start button: waits behind the running one
        QVERIFY(manager.IsDownTaskWaiting(first));
        QTRY_COMPARE(rec->count("waiting", first, 0), 1);
        admin->remove("/__admin/fault");
        QTRY_COMPARE_WITH_TIMEOUT(rec->count("finished", second, 0), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(rec->count("finished", first, 0), 1, 30000);
        QCOMPARE(sha256Of(pathOf(first)), served("replay.ccr"));
        QCOMPARE(sha256Of(pathOf(second)), served("replay.ccr"));
    }

    // Pausing a task that waits takes it out of the queue; it stays in the list with its start button.
    void pausingAWaitingTaskTakesItOutOfTheQueue()
    {
        const auto [running, waiting] = oneRunningOneWaiting(256 * 1024);
        QVERIFY(rec->has("waiting", waiting));
        manager.PauseDownTask(waiting);
        QTRY_COMPARE(rec->count("progress", waiting, -1), 1);
        QVERIFY(manager.IsDownTaskIdle(waiting));
        QCOMPARE(db.GetDownRecord(waiting.toStdString()).fileStatus, 0); // the unfinished list shows it
        manager.DeleteDownTask(running); // frees the place: nothing starts
        QTest::qWait(200);
        QVERIFY(!rec->has("add", waiting));
    }

    // Quitting notes the tasks that transferred or waited; the next sign-in resumes them from their bytes.
    void aRestartResumesFromTheSavedOffsets()
    {
        manager.setMaxRunning(2);
        throttle("video-16m.mp4", 1024 * 1024);
        QStringList ids;
        for (int i = 0; i < 3; ++i) {
            ids << newId();
            QVERIFY(add(ids.back(), "video-16m.mp4", ".mp4"));
        }
        for (int i = 0; i < 2; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(!rec->progress(ids[i]).empty() && rec->progress(ids[i]).back() >= 30, 30000);
        manager.Shutdown();
        std::vector<std::int64_t> offsets;
        for (const QString &id : ids) {
            const DownTaskRecord row = db.GetDownRecord(id.toStdString());
            QCOMPARE(row.fileStatus, 0);
            offsets.push_back(row.currSize);
        }
        QVERIFY(offsets[0] > 0 && offsets[1] > 0);
        QCOMPARE(offsets[2], 0);

        admin->remove("/__admin/fault");
        rec->events.clear();
        manager.ResumeInterrupted(true);
        for (const QString &id : ids) {
            QTRY_COMPARE_WITH_TIMEOUT(rec->count("finished", id, 0), 1, 60000);
            QCOMPARE(sha256Of(pathOf(id)), served("video-16m.mp4"));
        }
        const QStringList ranges = rangesOf("video-16m.mp4");
        for (int i = 0; i < 2; ++i)
            QVERIFY2(ranges.contains(QStringLiteral("bytes=%1-").arg(offsets[i])), qPrintable(ranges.join(' ')));

        manager.ResumeInterrupted(true); // the list was used up
        QTest::qWait(100);
        QCOMPARE(rec->ids("add").size(), 3);
    }

    void resumingCanBeSwitchedOff()
    {
        manager.setMaxRunning(1);
        throttle("textbook.pdf", 64 * 1024);
        const QString id = newId();
        QVERIFY(add(id, "textbook.pdf", ".pdf"));
        QTRY_VERIFY(rec->has("add", id));
        manager.Shutdown();
        rec->events.clear();
        manager.ResumeInterrupted(false);
        QVERIFY(manager.IsDownTaskIdle(id));
        QCOMPARE(db.TakeResumeList().size(), std::size_t(0)); // forgotten, not kept for later
    }

    // A connection the server drops mid-file is tried again by itself and ends byte-identical.
    void aDroppedConnectionIsRetried()
    {
        manager.setMaxRunning(3);
        Json::Value fault;
        fault["path"] = "/files/replay-small.mp4";
        fault["dropAfterBytes"] = 700000;
        fault["times"] = 3; // the size probe, then two transfers
        admin->post("/__admin/fault", fault);
        const QString id = newId();
        QVERIFY(add(id, "replay-small.mp4", ".mp4"));
        QTRY_COMPARE_WITH_TIMEOUT(rec->count("finished", id, 0), 1, 30000);
        QCOMPARE(rec->count("retrying", id, 1), 1);
        QCOMPARE(rec->count("retrying", id, 2), 1);
        QVERIFY(!rec->has("failed", id));
        QCOMPARE(sha256Of(pathOf(id)), served("replay-small.mp4"));
    }

    // Without tries left a network failure shows with its reason; the bytes received stay for a later start.
    void networkFailuresOutlastingTheRetriesShowTheirReason()
    {
        manager.setRetryDelays({10ms});
        Json::Value fault;
        fault["path"] = "/files/replay-small.mp4";
        fault["status"] = 503;
        fault["times"] = 0;
        admin->post("/__admin/fault", fault);
        const QString id = newId();
        const DownTaskRecord seeded = [&] {
            DownTaskRecord r;
            r.uid = id.toStdString();
            r.fileName = "seeded.mp4";
            r.fileUrl = url("replay-small.mp4");
            r.filePath = (Paths::defaultDownloadDir() + "seeded.mp4").toStdString();
            r.totleSize = 2 * 1024 * 1024 + 1;
            r.currSize = 1000;
            return r;
        }();
        db.SaveDownRecord(seeded);
        QFile part(PartFilePath(QString::fromStdString(seeded.filePath)));
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write(QByteArray(1000, 'x'));
        part.close();
        QVERIFY(manager.AddDownTask("seeded.mp4", id, {}, {}, {}, 0, 0, 1, {}));
        QTRY_VERIFY(rec->has("failed", id));
        QCOMPARE(rec->count("retrying", id, 1), 1);
        QCOMPARE(rec->count("retrying", id, 2), 0);
        QCOMPARE(rec->reasons.back(), QStringLiteral("网络连接失败"));
        QTRY_COMPARE(rec->progress(id).back(), -1);
    }

    // The first size probe of a new download meets a failing server: it is tried again after the delays (the
    // row shows the countdown) and the download then ends whole; a server that keeps failing leaves a failed
    // row with the reason that may be started again, never a task that vanishes.
    void aFailingSizeProbeIsRetried_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("finishes");
        QTest::newRow("two failures") << 2 << true;
        QTest::newRow("always failing") << 0 << false;
    }
    void aFailingSizeProbeIsRetried()
    {
        QFETCH(int, failures);
        QFETCH(bool, finishes);
        manager.setRetryDelays({10ms, 10ms});
        Json::Value fault;
        fault["path"] = "/files/textbook.pdf";
        fault["status"] = 503;
        fault["times"] = failures;
        admin->post("/__admin/fault", fault);
        const QString id = newId();
        QVERIFY(add(id, "textbook.pdf", ".pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(rec->has(finishes ? "finished" : "failed", id), 30000);
        QVERIFY(rec->has("add", id));
        QCOMPARE(rec->count("retrying", id, 1), 1);
        QCOMPARE(rec->count("retrying", id, 2), 1);
        if (finishes) {
            QVERIFY(!rec->has("failed", id));
            QCOMPARE(sha256Of(pathOf(id)), served("textbook.pdf"));
        } else {
            QCOMPARE(rec->reasons.back(), QStringLiteral("网络连接失败"));
            QCOMPARE(db.GetDownRecord(id.toStdString()).fileStatus, 0);
            QTRY_COMPARE(rec->progress(id).back(), -1);
        }
    }

    // A file the server does not have fails at once with its reason, and is kept as failed (only "重新下载").
    void aMissingFileFailsAtOnceWithItsReason()
    {
        const QString id = newId();
        QVERIFY(manager.AddDownTask("gone.pdf", id, QString::fromStdString(url("no-such-file.pdf")), {}, {}, 0,
                                    0, 1, {}));
        QTRY_VERIFY(rec->has("failed", id));
        QVERIFY(rec->has("add", id));
        QVERIFY(!rec->has("retrying", id));
        QVERIFY2(rec->reasons.back().contains("404"), qPrintable(rec->reasons.back()));
        QCOMPARE(db.GetDownRecord(id.toStdString()).fileStatus, -1);
    }

    // Two transfers share the limit; together they stay within 10 % of it over more than 5 s.
    void theSpeedLimitHoldsForAllTogether()
    {
        manager.setMaxRunning(3);
        const std::int64_t limit = 1536 * 1024;
        manager.setSpeedLimit(limit);
        const QString a = newId();
        const QString b = newId();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(add(a, "replay.ccr", ".ccr"));
        QVERIFY(add(b, "replay.ccr", ".ccr"));
        QTRY_COMPARE_WITH_TIMEOUT(rec->count("finished", a, 0) + rec->count("finished", b, 0), 2, 60000);
        const double seconds = clock.elapsed() / 1000.0;
        const double rate = 2.0 * QFileInfo(pathOf(a)).size() / seconds;
        QVERIFY2(seconds > 5.0, qPrintable(QString::number(seconds)));
        QVERIFY2(rate <= limit * 1.1 && rate >= limit * 0.9,
                 qPrintable(QStringLiteral("%1 B/s against %2").arg(rate).arg(limit)));
        QCOMPARE(sha256Of(pathOf(a)), served("replay.ccr"));
    }
};

QTEST_GUILESS_MAIN(QueueTest)
#include "QueueTest.moc"
