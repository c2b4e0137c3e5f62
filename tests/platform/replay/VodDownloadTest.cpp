/*
 * Drives the replay download engine and FileTransfer against a local TestFileServer that serves
 * generated files and can throttle and inject faults. Sink records every status report under a
 * mutex and the tests poll it with Qt's QTRY macros. engine() points one download at the server's
 * /replay/ path with a cache folder per id, where replay.part holds the partial data until the
 * download finishes. The server and temporary folder are shared by all slots of the class.
 */
#include "TestFileServer.h"

#include "platform/replay/FileTransfer.h"
#include "platform/replay/VodDownload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

#include <sys/file.h>

using namespace kelo;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

struct Report
{
    int status;
    int percent;
    int error;
};

class Sink : public IVodDownloadSink
{
public:
    void OnVodDownloadStatus(int, int status, int percent, int errorCode) override
    {
        std::lock_guard lock(mutex);
        reports.push_back({status, percent, errorCode});
    }
    std::vector<Report> all() const
    {
        std::lock_guard lock(mutex);
        return reports;
    }
    // Counts reports with the given status in a snapshot taken under the lock.
    int count(int status) const
    {
        const auto r = all();
        return int(std::count_if(r.begin(), r.end(), [&](const Report &x) { return x.status == status; }));
    }
    // Mutable so the const readers can lock it.
    mutable std::mutex mutex;
    std::vector<Report> reports;
};

} // namespace

class VodDownloadTest : public QObject
{
    Q_OBJECT

private:
    TestFileServer server;
    QTemporaryDir dir;

    // Every download gets its own cache folder, so partial files of different ids never meet.
    std::unique_ptr<IVodDownload> engine(Sink &sink, const std::string &id, const QString &target)
    {
        auto vod = CreateVodDownload(&sink);
        vod->SetDomain(server.base() + "/replay/");
        vod->SetOption(0);
        vod->SetDownloadId(id, 1);
        vod->SetFilePath(target.toStdString());
        vod->SetCachePath((dir.path() + "/cache-" + QString::fromStdString(id) + "/").toStdString());
        vod->SetSink(&sink);
        return vod;
    }
    QString part(const std::string &id)
    {
        return dir.path() + "/cache-" + QString::fromStdString(id) + "/replay.part";
    }

private slots:
    void fetchesTheReplayByIdThroughTheCache()
    {
        // An odd size that is not a whole number of MiB; sha256 below computes the hash of the
        // same generated content.
        server.addFile("gr7", 3 * MiB + 5, 7);
        Sink sink;
        // A target name with non-ASCII characters.
        const QString target = dir.path() + "/第7讲--回放.gr";
        auto vod = engine(sink, "gr7", target);
        QCOMPARE(vod->Start(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(sink.count(VODDOWNLOAD_FIHISH), 1, 20000);
        const auto reports = sink.all();
        QCOMPARE(reports.front().status, int(VODDOWNLOAD_BEGIN));
        QCOMPARE(reports.front().percent, 0);
        QCOMPARE(reports.back().status, int(VODDOWNLOAD_FIHISH));
        QCOMPARE(reports.back().percent, 100);
        // Percent never goes backwards from one report to the next.
        for (std::size_t i = 1; i < reports.size(); ++i)
            QVERIFY(reports[i].percent >= reports[i - 1].percent);
        QCOMPARE(TestFileServer::fileSha256(target), TestFileServer::sha256(3 * MiB + 5, 7));
        QVERIFY(!QFile::exists(part("gr7")));
        const auto requests = server.requests();
        // The server logs each request as "METHOD path|Range"; a fresh download asks for the whole
        // file with no range.
        QVERIFY(std::find(requests.begin(), requests.end(), "GET /replay/gr7|") != requests.end());
    }

    void pauseKeepsReportingAndResumeFinishes()
    {
        server.addFile("gr8", 16 * MiB, 8);
        // Throttling keeps the 16 MiB download running long enough to pause it mid-way.
        server.setThrottle(4 * MiB);
        Sink sink;
        const QString target = dir.path() + "/gr8.gr";
        auto vod = engine(sink, "gr8", target);
        QCOMPARE(vod->Start(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(sink.count(VODDOWNLOAD_RUNNING) >= 2, 20000);
        vod->Pause();
        // Waits for the pause to settle, then samples the report count and the part size; over the
        // next 2.5 seconds more reports must arrive while the part stays the same size.
        QTest::qWait(1500);
        const int reportsWhilePaused = int(sink.all().size());
        const qint64 partAtPause = QFileInfo(part("gr8")).size();
        QTest::qWait(2500);
        QVERIFY(int(sink.all().size()) > reportsWhilePaused); // the engine keeps reporting while paused
        QCOMPARE(QFileInfo(part("gr8")).size(), partAtPause);
        // The throttle is removed so the resumed download finishes quickly.
        server.setThrottle(0);
        vod->Resume();
        QTRY_COMPARE_WITH_TIMEOUT(sink.count(VODDOWNLOAD_FIHISH), 1, 30000);
        QCOMPARE(TestFileServer::fileSha256(target), TestFileServer::sha256(16 * MiB, 8));
    }

    void stopEndsAndDeletesThePart()
    {
        server.addFile("gr9", 16 * MiB, 9);
        server.setThrottle(4 * MiB);
        Sink sink;
        auto vod = engine(sink, "gr9", dir.path() + "/gr9.gr");
        QCOMPARE(vod->Start(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(sink.count(VODDOWNLOAD_RUNNING) >= 1, 20000);
        // Stop removes both the part and the target and reports neither finish nor error.
        vod->Stop();
        QVERIFY(!QFile::exists(part("gr9")));
        QVERIFY(!QFile::exists(dir.path() + "/gr9.gr"));
        QCOMPARE(sink.count(VODDOWNLOAD_FIHISH), 0);
        QCOMPARE(sink.count(VODDOWNLOAD_ERROR), 0);
        // The server is shared with later slots, so its throttle is reset.
        server.setThrottle(0);
    }

    void failuresReportTheirStatusAndResumeStartsAgain()
    {
        server.addFile("gr10", 4 * MiB, 10);
        // The fault makes the first transfer end in an error; the check below expects exactly one
        // MiB kept in the part.
        server.setFault("gr10", {0, false, MiB, 1});
        Sink sink;
        const QString target = dir.path() + "/gr10.gr";
        auto vod = engine(sink, "gr10", target);
        QCOMPARE(vod->Start(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(sink.count(VODDOWNLOAD_ERROR), 1, 20000);
        QCOMPARE(QFileInfo(part("gr10")).size(), MiB);
        // Resume after an error continues from the part: the request log shows a range starting at
        // 1048576, which is one MiB.
        vod->Resume();
        QTRY_COMPARE_WITH_TIMEOUT(sink.count(VODDOWNLOAD_FIHISH), 1, 20000);
        QCOMPARE(TestFileServer::fileSha256(target), TestFileServer::sha256(4 * MiB, 10));
        const auto requests = server.requests();
        QVERIFY(std::find(requests.begin(), requests.end(), "GET /replay/gr10|bytes=1048576-")
                != requests.end());

        Sink missing;
        auto none = engine(missing, "no-such-replay", dir.path() + "/none.gr");
        QCOMPARE(none->Start(), 0);
        QTRY_COMPARE(missing.count(VODDOWNLOAD_ERROR), 1);
        // An unknown id ends in an error report carrying the server's 404.
        QCOMPARE(missing.all().back().error, 404);
    }

    void aFileBeingWrittenIsNotOpenedTwice()
    {
        server.addFile("locked.bin", 4096, 11);
        const QString path = dir.path() + "/locked.bin";
        QFile other(path);
        QVERIFY(other.open(QIODevice::ReadWrite));
        // An exclusive non-blocking flock taken through another handle; FileTransfer must fail to
        // open and leave the file empty, then succeed once the close releases the lock.
        QVERIFY(::flock(other.handle(), LOCK_EX | LOCK_NB) == 0); // another writer holds it
        FileTransfer transfer(server.url("locked.bin"), path);
        QCOMPARE(transfer.run().outcome, FileTransfer::Outcome::OpenFailed);
        QCOMPARE(QFileInfo(path).size(), 0);
        other.close();
        QCOMPARE(transfer.run().outcome, FileTransfer::Outcome::Finished);
        QCOMPARE(TestFileServer::fileSha256(path), TestFileServer::sha256(4096, 11));
    }

    // Rows: an empty domain, a non-http scheme, and an empty id.
    void aStartThatCannotRunSaysSo_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("id");
        QTest::newRow("no domain") << ""
                                   << "gr1";
        QTest::newRow("not http") << "file:///etc/"
                                  << "gr1";
        QTest::newRow("no id") << "http://127.0.0.1/replay/"
                               << "";
    }

    void aStartThatCannotRunSaysSo()
    {
        QFETCH(QString, domain);
        QFETCH(QString, id);
        Sink sink;
        auto vod = CreateVodDownload(&sink);
        vod->SetDomain(domain.toStdString());
        vod->SetDownloadId(id.toStdString(), 1);
        vod->SetFilePath((dir.path() + "/x.gr").toStdString());
        vod->SetCachePath((dir.path() + "/xc/").toStdString());
        // Bad arguments are refused synchronously, before any report reaches the sink.
        QCOMPARE(vod->Start(), int(VODSTART_BAD_ARGUMENTS));
        QVERIFY(sink.all().empty());
    }
};

QTEST_GUILESS_MAIN(VodDownloadTest)
#include "VodDownloadTest.moc"
