#include "TestFileServer.h"

#include "download/CDbManager.h"
#include "download/CDownManager.h"
#include "download/DownloadFolder.h"
#include "download/DownloadNotifier.h"
#include "download/FileNames.h"
#include "platform/base/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

using namespace kelo;

namespace {

struct Event
{
    QString kind; // add, progress, finished, disk, refused
    QString id;
    int value = 0;
};

// Everything the class window would receive.
class Recorder : public QObject
{
public:
    explicit Recorder(DownloadNotifier *n)
    {
        connect(n, &DownloadNotifier::downAddTask, this, [this](const DownTaskRecord &r) {
            events.push_back({"add", QString::fromStdString(r.uid), 0});
        });
        connect(n, &DownloadNotifier::downProgress, this, [this](const QString &id, int p) {
            events.push_back({"progress", id, p});
        });
        connect(n, &DownloadNotifier::downFinished, this, [this](const QString &id, int c) {
            events.push_back({"finished", id, c});
        });
        connect(n, &DownloadNotifier::diskSpaceLow, this, [this] { events.push_back({"disk", {}, 0}); });
        connect(n, &DownloadNotifier::downRefused, this, [this](const QString &id) {
            events.push_back({"refused", id, 0});
        });
    }
    int count(const QString &kind, const QString &id, int value) const
    {
        return int(std::count_if(events.begin(), events.end(), [&](const Event &e) {
            return e.kind == kind && e.id == id && e.value == value;
        }));
    }
    bool has(const QString &kind, const QString &id) const
    {
        return std::any_of(events.begin(), events.end(),
                           [&](const Event &e) { return e.kind == kind && e.id == id; });
    }
    std::vector<int> progress(const QString &id) const
    {
        std::vector<int> out;
        for (const Event &e : events) {
            if (e.kind == "progress" && e.id == id)
                out.push_back(e.value);
        }
        return out;
    }
    std::vector<Event> events;
};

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

    QString newId() { return QStringLiteral("task%1").arg(++next); }
    bool add(const QString &name, const QString &id, const std::string &file)
    {
        return manager.AddDownTask(name, id, QString::fromStdString(server.url(file)), "s", "l", 7, 1, 1, {});
    }
    // A task on a throttled server that has made some progress; empty when it did not start.
    QString startSlowTask(const std::string &file, std::int64_t size, int percent)
    {
        server.addFile(file, size);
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
    QString folder() { return QString::fromStdString(db.GetDownloadPath()); }

    // A task that was interrupted after `have` bytes: its row and its partial file.
    QString seedPartialTask(const QString &id, const std::string &file, std::int64_t size, std::int64_t have)
    {
        const QString path = folder() + id + ".bin";
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        std::vector<char> chunk(MiB);
        for (std::int64_t at = 0; at < have; at += MiB) {
            const auto n = std::size_t(std::min<std::int64_t>(MiB, have - at));
            TestFileServer::fill(chunk.data(), at, n, 1);
            out.write(chunk.data(), qint64(n));
        }
        out.close();
        DownTaskRecord r;
        r.uid = id.toStdString();
        r.fileName = id.toStdString() + ".bin";
        r.fileUrl = server.url(file);
        r.filePath = path.toStdString();
        r.currSize = have;
        r.totleSize = size;
        db.SaveDownRecord(r);
        return path;
    }

private slots:
    void initTestCase()
    {
        ::umount((Paths::home() + "tinydisk").toUtf8().constData()); // left by a run that failed half-way
        QDir(Paths::home()).removeRecursively(); // a fresh user and download folder on every run
        UserModel user;
        user.userId = "flowuser";
        manager.SetUser(user);
        rec = std::make_unique<Recorder>(manager.notifier());
        QVERIFY(db.createDb());
        QVERIFY(!DownloadFolder::CheckDownloadPath(true).empty());
        QCOMPARE(folder(), Paths::defaultDownloadDir());
    }

    void cleanupTestCase() { manager.Shutdown(); }

    void floorRefusesSmallFilesWithoutAMessage()
    {
        server.addFile("f100.bin", 100);
        server.addFile("f163.bin", 163);
        const QString small = newId();
        QVERIFY(add("f100.bin", small, "f100.bin"));
        QTRY_VERIFY(rec->has("refused", small));
        QVERIFY(!rec->has("add", small));
        QVERIFY(!rec->has("disk", small));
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
        QCOMPARE(TestFileServer::fileSha256(pathOf(ok)), TestFileServer::sha256(163));

        // Added again: already complete, finished at once without a transfer.
        const auto before = server.requests().size();
        manager.RemoveDownTask(ok);
        QVERIFY(add("f163.bin", ok, "f163.bin"));
        QTRY_COMPARE(rec->count("finished", ok, 0), 2);
        QCOMPARE(server.requests().size(), before);
    }

    void resumesFortyOfAHundredMegabytes()
    {
        server.addFile("f100m.bin", 100 * MiB);
        const QString id = newId();
        const QString path = seedPartialTask(id, "f100m.bin", 100 * MiB, 40 * MiB);
        QVERIFY(manager.AddDownTask("ignored", id, "http://ignored/", {}, {}, 0, 0, 1, {}));
        QTRY_VERIFY_WITH_TIMEOUT(rec->count("finished", id, 0) == 1, 60000);
        const auto progress = rec->progress(id);
        QVERIFY(!progress.empty());
        QCOMPARE(progress.front(), 40);
        const auto requests = server.requests();
        QVERIFY(std::any_of(requests.begin(), requests.end(), [](const std::string &r) {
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
        QCOMPARE(QFileInfo(path).size(), 3 * MiB);
        QCOMPARE(TestFileServer::fileSha256(path), TestFileServer::sha256(3 * MiB));
        server.clearFaults();
    }

    void errorPagesFailWithoutWritingThem_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
    }

    void errorPagesFailWithoutWritingThem()
    {
        QFETCH(int, status);
        const std::string file = "err" + std::to_string(status) + ".bin";
        server.addFile(file, MiB);
        server.setFault(file, {status, false, -1, 0});
        const QString id = newId();
        QVERIFY(add(QString::fromStdString(file), id, file));
        QTRY_VERIFY(rec->count("progress", id, -1) == 1);
        QVERIFY(!rec->has("finished", id));
        const DownTaskRecord row = db.GetDownRecord(id.toStdString());
        QCOMPARE(row.fileStatus, 0);
        QCOMPARE(row.currSize, 0);
        QCOMPARE(QFileInfo(pathOf(id)).size(), 0);

        // Deleting the failed task (no worker runs) sends 101 once and removes the partial file.
        const QString path = pathOf(id);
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
        server.setFault("drop.bin", {0, false, 3 * MiB, 2}); // the size probe, then the transfer
        const QString id = newId();
        QVERIFY(add("drop.bin", id, "drop.bin"));
        QTRY_VERIFY_WITH_TIMEOUT(rec->count("progress", id, -1) == 1, 30000);
        const DownTaskRecord failed = db.GetDownRecord(id.toStdString());
        QCOMPARE(failed.fileStatus, 0);
        QCOMPARE(failed.currSize, 3 * MiB);
        QCOMPARE(QFileInfo(pathOf(id)).size(), 3 * MiB);

        QVERIFY(add("drop.bin", id, "drop.bin")); // the view's start button
        QTRY_VERIFY_WITH_TIMEOUT(rec->count("finished", id, 0) == 1, 30000);
        const auto requests = server.requests();
        QVERIFY(std::any_of(requests.begin(), requests.end(),
                            [](const std::string &r) { return r == "GET /files/drop.bin|bytes=3145728-"; }));
        QCOMPARE(TestFileServer::fileSha256(pathOf(id)), TestFileServer::sha256(8 * MiB));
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
        QCOMPARE(QFileInfo(pathOf(a)).fileName(), QString::fromUtf8("第1讲讲义.pdf"));
        QCOMPARE(QFileInfo(pathOf(b)).fileName(), QString::fromUtf8("第1讲讲义(1).pdf"));
        QCOMPARE(db.GetDownRecord(a.toStdString()).fileName, file);
        const auto requests = server.requests();
        QVERIFY(std::any_of(requests.begin(), requests.end(), [](const std::string &r) {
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
        const qint64 sizeAtPause = QFileInfo(pathOf(id)).size();
        QTest::qWait(2500);
        const auto during = rec->progress(id);
        for (std::size_t i = pausedAt - 1; i < during.size(); ++i)
            QCOMPARE(during[i], -1);
        QCOMPARE(QFileInfo(pathOf(id)).size(), sizeAtPause);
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
        const QString path = pathOf(id);
        QVERIFY(QFile::exists(path));
        // A view that asks the manager again while it handles the stop (on the same thread).
        bool idleWhenStopped = false;
        const auto asking = connect(manager.notifier(), &DownloadNotifier::downFinished, this,
                                    [&](const QString &task, int code) {
                                        if (task == id && code == 101)
                                            idleWhenStopped = manager.IsDownTaskIdle(id);
                                    });
        manager.DeleteDownTask(id);
        disconnect(asking);
        QVERIFY(idleWhenStopped);
        QTRY_COMPARE(rec->count("finished", id, 101), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path), 10000);
        QTest::qWait(300);
        QCOMPARE(rec->count("finished", id, 101), 1);
        QVERIFY(!rec->has("finished", id) || rec->count("finished", id, 0) == 0);
        QVERIFY(db.GetDownRecord(id.toStdString()).uid.empty());
        server.setThrottle(0);
    }

    void aTaskWhoseFolderIsGoneStartsAgainInTheCurrentFolder()
    {
        server.addFile("moved.bin", 64 * 1024);
        const QString id = newId();
        DownTaskRecord r;
        r.uid = id.toStdString();
        r.fileName = "moved.bin";
        r.fileUrl = server.url("moved.bin");
        r.filePath = (Paths::home() + "gone/moved.bin").toStdString();
        r.currSize = 1000;
        r.totleSize = 64 * 1024;
        db.SaveDownRecord(r);
        QVERIFY(add("moved.bin", id, "moved.bin"));
        QTRY_COMPARE(rec->count("finished", id, 0), 1);
        QCOMPARE(pathOf(id), folder() + "moved.bin");
        QCOMPARE(TestFileServer::fileSha256(pathOf(id)), TestFileServer::sha256(64 * 1024));
    }

    void twentyTasksAtOnce()
    {
        std::vector<QString> ids;
        for (int i = 0; i < 20; ++i) {
            const std::string file = "many" + std::to_string(i) + ".bin";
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
        manager.Shutdown(); // returns once the worker has ended, long before the file could be complete
        server.setThrottle(0);
        const DownTaskRecord row = db.GetDownRecord(id.toStdString());
        QCOMPARE(row.fileStatus, 0);
        QVERIFY(row.currSize > 0 && row.currSize < 64 * MiB);
        QCOMPARE(QFileInfo(pathOf(id)).size(), row.currSize);
        QVERIFY(manager.IsDownTaskIdle(id));

        QVERIFY(add("quit.bin", id, "quit.bin")); // the next start resumes it
        QTRY_VERIFY_WITH_TIMEOUT(rec->count("finished", id, 0) == 1, 30000);
        QCOMPARE(TestFileServer::fileSha256(pathOf(id)), TestFileServer::sha256(64 * MiB));
    }

    void aFullDiskRefusesTheDownload()
    {
        const QString mountPoint = Paths::home() + "tinydisk";
        QDir().mkpath(mountPoint);
        if (::mount("tmpfs", mountPoint.toUtf8().constData(), "tmpfs", 0, "size=1m") != 0)
            QSKIP("a 1 MB file system cannot be mounted here (needs root)");
        const std::string saved = db.GetDownloadPath();
        db.SaveDownloadPath(mountPoint.toStdString());
        server.addFile("two.bin", 2 * MiB);
        const QString id = newId();
        QVERIFY(add("two.bin", id, "two.bin"));
        QTRY_VERIFY(rec->has("disk", {}));
        QTRY_VERIFY(rec->has("refused", id));
        QVERIFY(QDir(mountPoint).entryList(QDir::Files).isEmpty());

        // A resumed task is not checked again: the disk fills up during the transfer. The row then holds
        // exactly the bytes that reached the file.
        const QString resumed = newId();
        const QString path = seedPartialTask(resumed, "two.bin", 2 * MiB, 0);
        QVERIFY(QFile::rename(path, mountPoint + "/two.bin"));
        DownTaskRecord r = db.GetDownRecord(resumed.toStdString());
        db.DeleteDownRecord(r.uid);
        r.filePath = (mountPoint + "/two.bin").toStdString();
        db.SaveDownRecord(r);
        QVERIFY(manager.AddDownTask("two.bin", resumed, {}, {}, {}, 0, 0, 1, {}));
        QTRY_VERIFY_WITH_TIMEOUT(rec->count("progress", resumed, -1) == 1, 20000);
        const DownTaskRecord failed = db.GetDownRecord(resumed.toStdString());
        QCOMPARE(failed.fileStatus, 0);
        QVERIFY(failed.currSize > 0 && failed.currSize < 2 * MiB);
        QCOMPARE(QFileInfo(mountPoint + "/two.bin").size(), failed.currSize);
        QVERIFY(!rec->has("finished", resumed));
        db.SaveDownloadPath(saved);
        ::umount(mountPoint.toUtf8().constData());
    }
};

QTEST_GUILESS_MAIN(DownloadFlowTest)
#include "DownloadFlowTest.moc"
