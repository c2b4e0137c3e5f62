/*
 * Runs the kelo-fetch program, named by KELO_FETCH, against the reference service named by
 * KELO_DEVSERVER. initTestCase starts the service on a free port, reads its base URL from the
 * first line it prints, and loads its list of files with their sizes and digests. Each test slot
 * then runs fetch processes, sometimes after injecting faults through the service's admin
 * endpoints with curl. It checks exit codes, printed output, file digests in the default download
 * folder, and the rows the tool left in that user's database. QtTest runs cleanupTestCase last
 * whatever its place in the class, so the kill-and-resume slot declared after it still has the
 * service.
 */
#include "FileDigest.h"
#include "download/CDbManager.h"
#include "platform/base/Paths.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/ClientHome.h"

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
using kelo::testing::sha256Of;

namespace {

// The service's test controls, through the curl tool.
QByteArray curlTool(const QStringList &arguments)
{
    QProcess curl;
    // -s drops curl's progress output and -f makes an HTTP error status yield no body, so a failed
    // admin call returns an empty array.
    curl.start("curl", QStringList {"-s", "-f"} + arguments);
    // Blocks up to 120 seconds; whatever curl has printed by then is returned.
    curl.waitForFinished(120000);
    return curl.readAllStandardOutput();
}

QByteArray httpGet(const QString &url)
{
    return curlTool({url});
}

void httpDelete(const QString &url)
{
    curlTool({"-X", "DELETE", url});
}


} // namespace

// kelo-fetch against the reference service: its files, its faults, its replays, and a SIGKILL in the middle
// of its largest file followed by a second run that resumes it byte-identical.
class DevserverFetchTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir state;
    QProcess server;
    QString base;

    QJsonObject files;

    QStringList fetchArguments(const QString &url) const
    {
        // Used directly by the kill-and-resume test, without fetch's extra arguments: a fixed user
        // and task key, so the second run finds the first run's row and partial file.
        return {"--user", "crashuser", "--key", "big-replay", "--name", "第2讲 大文件--回放.bin",
                "--url",  url};
    }

    struct Fetch
    {
        int exitCode;
        QString output;
    };
    Fetch fetch(const QStringList &arguments, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        // The environment is passed in so a test can set proxy variables for the child alone.
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("KELO_FETCH"),
                QStringList {"--user", "devuser", "--deploy", state.path() + "/kelo-deploy.ini"} + arguments);
        if (!p.waitForFinished(120000)) { // it hangs
            p.kill();
            p.waitForFinished();
            return {-1, QString::fromUtf8(p.readAllStandardOutput())};
        }
        // A crash counts as -1, the same as a hang, so neither can pass as exit code 0 or 1.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput())};
    }
    void fault(const QByteArray &json)
    {
        QProcess curl;
        // The fault is a JSON object naming a path; the service applies it to the requests that
        // follow.
        curl.start("curl",
                   {"-s", "-f", "-X", "POST", "-H", "Content-Type: application/json", "--data-binary", json,
                    base + "__admin/fault"});
        QVERIFY(curl.waitForFinished(10000));
        QCOMPARE(curl.exitCode(), 0);
    }
    QString downloaded(const QString &name) { return Paths::defaultDownloadDir() + name; }
    QByteArray served(const QString &name)
    {
        // The digest as text bytes, in the form sha256Of returns, so the two can be compared
        // directly.
        return files.value(name).toObject().value("sha256").toString().toLatin1();
    }

private slots:
    void initTestCase()
    {
        // emptyTestHome clears the folder KELO_HOME names, so the run stops here if it is unset.
        QVERIFY2(!Paths::home().isEmpty(), "KELO_HOME names the folder this test may empty");
        kelo::testing::emptyTestHome();
        // Port 0 lets the service choose a free port; it writes the client's deployment settings
        // into the temporary state folder.
        server.start(qEnvironmentVariable("KELO_DEVSERVER"),
                     {"--port", "0", "--state", state.path(), "--no-broker", "--client-deploy",
                      state.path() + "/kelo-deploy.ini"});
        QVERIFY(server.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 30000);
        const QString line = QString::fromUtf8(server.readLine());
        QVERIFY2(line.startsWith("kelo-devserver listening on "), qPrintable(line));
        // The fourth space-separated word of "kelo-devserver listening on <url>" is the base URL
        // every request is built from.
        base = line.section(' ', 3, 3);
        for (const auto &f : QJsonDocument::fromJson(httpGet(base + "__admin/files")).array())
            files.insert(f.toObject().value("name").toString(), f);
        QVERIFY(files.contains("sample-163.bin"));
    }

    void smallFilesAndNamesAsServed()
    {
        const Fetch small
            = fetch({"--key", "s100", "--name", "sample-100.bin", "--url", base + "files/sample-100.bin"});
        // A 100-byte file is refused by the tool's size floor: exit code 1, and no file is written
        // under the name.
        QCOMPARE(small.exitCode, 1);
        QVERIFY2(small.output.endsWith("failed: refused\n"), qPrintable(small.output));
        QVERIFY(!QFile::exists(downloaded("sample-100.bin")));

        const Fetch ok
            = fetch({"--key", "s163", "--name", "sample-163.bin", "--url", base + "files/sample-163.bin"});
        QCOMPARE(ok.exitCode, 0);
        QCOMPARE(sha256Of(downloaded("sample-163.bin")), served("sample-163.bin"));
        // The same task again: complete already, it ends like any other.
        const Fetch again
            = fetch({"--key", "s163", "--name", "sample-163.bin", "--url", base + "files/sample-163.bin"});
        // Run again, a finished task prints only "finished" and no progress lines.
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.output, QString("finished\n"));

        const QString chinese = QString::fromUtf8("第一讲 课件.pdf");
        const Fetch named = fetch({"--key", "cn", "--name", chinese, "--url", base + "files/" + chinese});
        QCOMPARE(named.exitCode, 0);
        // The saved name has the space removed, but the digest is of the file served under the
        // name with the space.
        QCOMPARE(sha256Of(downloaded(QString::fromUtf8("第一讲课件.pdf"))), served(chinese));
    }

    // The system's proxy (the environment of the session) carries a download, unless no_proxy names the host.
    void aDownloadThroughTheSystemProxy()
    {
        testing::LoopbackProxy proxy(testing::LoopbackProxy::Kind::Http);
        QVERIFY(proxy.start());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("http_proxy", QString::fromStdString(proxy.url()));
        // Both spellings of no_proxy are removed so the session's own setting cannot send the
        // request around the proxy.
        env.remove("no_proxy");
        env.remove("NO_PROXY");
        const QStringList task {"--key", "px", "--name", "textbook.pdf", "--url", base + "files/textbook.pdf"};
        QCOMPARE(fetch(task, env).exitCode, 0);
        QCOMPARE(sha256Of(downloaded("textbook.pdf")), served("textbook.pdf"));
        // The proxy's log holds the file's path, showing the request went through it.
        QVERIFY2(proxy.log().find("/files/textbook.pdf") != std::string::npos, proxy.log().c_str());

        proxy.clearLog();
        // With the loopback address in no_proxy, the second task must reach the service directly:
        // no file path appears in the cleared log.
        env.insert("no_proxy", "127.0.0.1");
        const QStringList direct {"--key", "nopx", "--name", "direct-163.bin", "--url", base + "files/sample-163.bin"};
        QCOMPARE(fetch(direct, env).exitCode, 0);
        QVERIFY2(proxy.log().find("/files/") == std::string::npos, proxy.log().c_str());
        QFile::remove(downloaded("textbook.pdf"));
        QFile::remove(downloaded("direct-163.bin"));
    }

    void faultsOfTheService()
    {
        // A dropped connection (the size probe is the first request), then a resume the server answers whole.
        fault(R"({"path": "/files/replay-small.mp4", "dropAfterBytes": 1048576, "times": 2})");
        const QStringList task {
            "--key", "drop", "--name", "replay-small.mp4", "--url", base + "files/replay-small.mp4"};
        QCOMPARE(fetch(task).exitCode, 1);
        // The interrupted run keeps exactly the bytes it received in the .part file, 1 MiB.
        QCOMPARE(QFileInfo(downloaded("replay-small.mp4.part")).size(), 1048576);
        // The resume sends a range, but the service answers with the whole file once; the final
        // digest shows the tool restarted from zero instead of appending.
        fault(R"({"path": "/files/replay-small.mp4", "ignoreRange": true, "times": 1})");
        QCOMPARE(fetch(task).exitCode, 0);
        QCOMPARE(sha256Of(downloaded("replay-small.mp4")), served("replay-small.mp4"));

        fault(R"({"path": "/files/textbook.pdf", "status": 500})");
        const Fetch failed
            = fetch({"--key", "e500", "--name", "textbook.pdf", "--url", base + "files/textbook.pdf"});
        QCOMPARE(failed.exitCode, 1);
        // The error page's body is not written: the .part file exists but is empty, and there is
        // no final file.
        QCOMPARE(QFileInfo(downloaded("textbook.pdf.part")).size(), 0);
        QVERIFY(!QFile::exists(downloaded("textbook.pdf")));
        // DELETE on the fault endpoint clears all faults so later slots see a healthy service.
        httpDelete(base + "__admin/fault");
    }

    void aReplayByItsId()
    {
        QString id;
        // Course ids are tried in order until one answers with info; a failed request yields an
        // empty object under curl's -f.
        for (int course = 101001; course <= 101030 && id.isEmpty(); ++course) {
            const QJsonObject info
                = QJsonDocument::fromJson(httpGet(base + QStringLiteral("replay/gr%1/info").arg(course)))
                      .object();
            if (!info.isEmpty())
                id = info.value("id").toString();
        }
        QVERIFY(!id.isEmpty());
        // The task has no URL; provider 2 and the replay id make the tool fetch the replay, which
        // the service serves as replay-sdk.gr.
        const Fetch replay = fetch(
            {"--key", "replay", "--name", "第5讲--回放.gr", "--url", "", "--provider", "2", "--live-id", id});
        QCOMPARE(replay.exitCode, 0);
        QCOMPARE(sha256Of(downloaded(QString::fromUtf8("第5讲--回放.gr"))), served("replay-sdk.gr"));
        // The tool's row is read through the in-process manager under the same user, then the id
        // is cleared so the file is released.
        CDbManager::instance().SetUserId("devuser");
        const DownTaskRecord row = CDbManager::instance().GetDownRecord("replay");
        QCOMPARE(row.fileStatus, 1);
        QCOMPARE(row.down_curr_percent, 100);
        // JSON numbers arrive as doubles, so the size is converted before being compared with the
        // 64-bit field.
        QCOMPARE(row.totleSize, qint64(files.value("replay-sdk.gr").toObject().value("size").toDouble()));
        CDbManager::instance().SetUserId({});
    }

    void cleanupTestCase()
    {
        server.terminate();
        server.waitForFinished(10000);
    }

    void killedInTheMiddleThenResumed()
    {
        // big=1 makes the list include the large files the other slots do not use.
        const QJsonArray files = QJsonDocument::fromJson(httpGet(base + "__admin/files?big=1")).array();
        QJsonObject big;
        for (const auto &f : files) {
            if (f.toObject().value("name").toString() == "big-512m.bin")
                big = f.toObject();
        }
        QVERIFY(!big.isEmpty());
        const QString url = big.value("url").toString();
        const QString target = Paths::defaultDownloadDir() + QString::fromUtf8("第2讲大文件--回放.bin");

        QProcess first;
        first.start(qEnvironmentVariable("KELO_FETCH"), fetchArguments(url));
        QVERIFY(first.waitForStarted());
        QElapsedTimer timer;
        timer.start();
        const QString part = target + ".part";
        // Waits until at least 48 MiB have reached the .part file, checking every millisecond. It
        // gives up if the process ends or 60 seconds pass.
        while (QFileInfo(part).size() < 48 * 1024 * 1024 && first.state() == QProcess::Running
               && timer.elapsed() < 60000)
            QTest::qWait(1);
        QVERIFY2(first.state() == QProcess::Running, "the download ended before it could be killed");
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished());
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        QVERIFY(!QFile::exists(target)); // a half file never carries the final name
        const qint64 partial = QFileInfo(part).size();
        QVERIFY(partial > 0);
        QVERIFY(partial < qint64(big.value("size").toDouble()));

        QProcess second;
        second.start(qEnvironmentVariable("KELO_FETCH"), fetchArguments(url));
        QVERIFY(second.waitForFinished(120000));
        const QString output = QString::fromUtf8(second.readAllStandardOutput());
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(output.endsWith("finished\n"), qPrintable(output));
        // The first output line's second word is the first percent printed. It must be at least
        // the share already on disk: 48 MiB of 512 MiB gives at least 9, which shows the run
        // resumed rather than started over.
        const int firstPercent = output.section('\n', 0, 0).section(' ', 1, 1).toInt();
        QVERIFY2(firstPercent >= int(partial * 100 / qint64(big.value("size").toDouble())),
                 qPrintable(output));
        QCOMPARE(sha256Of(target), big.value("sha256").toString().toLatin1());
        // The .part file is gone after the rename to the final name.
        QVERIFY(!QFile::exists(part));

        CDbManager::instance().SetUserId("crashuser");
        const DownTaskRecord row = CDbManager::instance().GetDownRecord("big-replay");
        QCOMPARE(row.fileStatus, 1);
        QCOMPARE(row.totleSize, qint64(big.value("size").toDouble()));
        // The row points at the name without the space, the same path the file was written to.
        QCOMPARE(QString::fromStdString(row.filePath), target);
        CDbManager::instance().SetUserId({});
    }
};

QTEST_GUILESS_MAIN(DevserverFetchTest)
#include "DevserverFetchTest.moc"
