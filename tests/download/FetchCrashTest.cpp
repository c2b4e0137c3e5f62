/*
 * Runs the devserver and kills the fetch tool partway through a large download to check that a
 * restarted download resumes and ends whole. The server is started once per test case, and its
 * announced base address is used both for the file list and for the download itself. The first
 * kelo-fetch run is watched until its target passes 48 MiB and is then killed. A second run with
 * the same arguments must finish with the served SHA-256, report a starting percentage at least as
 * high as the bytes already on disk, and leave a finished database row for the task key.
 */
#include "download/CDbManager.h"
#include "platform/base/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace kelo;

namespace {

// The service's test controls, read with the curl tool.
QByteArray httpGet(const QString &url)
{
    // -s keeps progress text out of the output and -f turns an HTTP error into empty output, so a
    // failed call leaves nothing to parse rather than an error page.
    QProcess curl;
    curl.start("curl", {"-s", "-f", url});
    curl.waitForFinished(120000);
    return curl.readAllStandardOutput();
}

// Returns an empty array when the file cannot be opened, so a missing target fails the comparison
// with the served digest.
QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

} // namespace

// kelo-fetch killed with SIGKILL in the middle of a large download, then run again: the second run resumes
// and the file is byte-identical to the served one.
class FetchCrashTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir state;
    QProcess server;
    QString base;

    // Both runs get identical arguments, so the second run reuses the same user and task key and
    // can find the first run's partial state.
    QStringList fetchArguments(const QString &url) const
    {
        return {"--user", "crashuser", "--key", "big-replay", "--name", "第2讲 大文件--回放.bin",
                "--url",  url};
    }

private slots:
    void initTestCase()
    {
        // Wipes the client home so that no download or database row from an earlier run decides
        // where the resume starts.
        QDir(Paths::home()).removeRecursively();
        server.start(qEnvironmentVariable("KELO_DEVSERVER"),
                     {"--port", "0", "--state", state.path(), "--no-broker"});
        QVERIFY(server.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 30000);
        const QString line = QString::fromUtf8(server.readLine());
        QVERIFY2(line.startsWith("kelo-devserver listening on "), qPrintable(line));
        // The line reads "kelo-devserver listening on <base>", so section 3 is the base address.
        // Later URLs are appended to it directly.
        base = line.section(' ', 3, 3);
    }

    void cleanupTestCase()
    {
        server.terminate();
        server.waitForFinished(10000);
    }

    void killedInTheMiddleThenResumed()
    {
        const QJsonArray files = QJsonDocument::fromJson(httpGet(base + "__admin/files?big=1")).array();
        QJsonObject big;
        for (const auto &f : files) {
            if (f.toObject().value("name").toString() == "big-512m.bin")
                big = f.toObject();
        }
        // The test stops here if the listing has no entry named big-512m.bin.
        QVERIFY(!big.isEmpty());
        const QString url = big.value("url").toString();
        // The target has no space although --name has one, so the fetch tool is expected to strip
        // spaces from the name.
        const QString target = Paths::defaultDownloadDir() + QString::fromUtf8("第2讲大文件--回放.bin");

        QProcess first;
        first.start(qEnvironmentVariable("KELO_FETCH"), fetchArguments(url));
        QVERIFY(first.waitForStarted());
        QElapsedTimer timer;
        timer.start();
        // Polls every millisecond until 48 MiB are on disk, the process exits by itself, or 60 s
        // pass. The check after the loop tells the first two cases apart.
        while (QFileInfo(target).size() < 48 * 1024 * 1024 && first.state() == QProcess::Running
               && timer.elapsed() < 60000)
            QTest::qWait(1);
        QVERIFY2(first.state() == QProcess::Running, "the download ended before it could be killed");
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished());
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        const qint64 partial = QFileInfo(target).size();
        QVERIFY(partial > 0);
        // JSON numbers are read as doubles, then converted to bytes.
        QVERIFY(partial < qint64(big.value("size").toDouble()));

        QProcess second;
        second.start(qEnvironmentVariable("KELO_FETCH"), fetchArguments(url));
        QVERIFY(second.waitForFinished(120000));
        const QString output = QString::fromUtf8(second.readAllStandardOutput());
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(output.endsWith("finished\n"), qPrintable(output));
        // The second field of the first output line is the first percentage reported. For example,
        // with 48 MiB kept out of 512 MiB, 48*100/512 truncates to 9, so a run that restarted from
        // 0 would fail.
        const int firstPercent = output.section('\n', 0, 0).section(' ', 1, 1).toInt();
        QVERIFY2(firstPercent >= int(partial * 100 / qint64(big.value("size").toDouble())),
                 qPrintable(output));
        QCOMPARE(sha256Of(target), big.value("sha256").toString().toLatin1());

        // Selects the user's database for the lookup and clears the user afterwards so later code
        // sees none.
        CDbManager::instance().SetUserId("crashuser");
        const DownTaskRecord row = CDbManager::instance().GetDownRecord("big-replay");
        QCOMPARE(row.fileStatus, 1);
        QCOMPARE(row.totleSize, qint64(big.value("size").toDouble()));
        QCOMPARE(QString::fromStdString(row.filePath), target);
        CDbManager::instance().SetUserId({});
    }
};

QTEST_GUILESS_MAIN(FetchCrashTest)
#include "FetchCrashTest.moc"
