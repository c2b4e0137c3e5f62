// Download benchmarks, one run on this machine, printed as ratios against their anchors:
//  - one 512 MB download through kelo-fetch against `curl -o` of the same URL to the same disk (throughput,
//  CPU
//    time per GB, peak and sampled memory of kelo-fetch);
//  - 8 parallel 64 MB downloads, one kelo-fetch client running the 8 tasks against 8 curl processes;
//  - 3 queued 256 MB downloads through the download queue (three places) against 3 curl processes;
//  - GetDownloadedRecords and SearchDownloadedRecords over 10,000 finished rows (goal: under 20 ms), and one
//    operation with the connection kept open against reopened every time.
// Usage: download_bench <kelo-devserver> <kelo-fetch> [--db-only | --queue-only]

#include "BenchRows.h"
#include "download/CDbManager.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <curl/curl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <thread>

// The parent's environment, which spawn copies into each child.
extern char **environ;

using namespace kelo;

namespace {

constexpr double MiB = 1024.0 * 1024.0;

// The measured figures of one group of processes run together.
struct Run
{
    double seconds = 0;
    // User plus system CPU time, summed over every process of the group.
    double cpuSeconds = 0;
    long peakRssKb = 0; // the largest VmHWM of the processes
    long minRssKb = 0; // the smallest VmRSS sampled after the first 200 ms
    // Stays true only if every process exits normally with status 0.
    bool ok = true;
};

// libcurl write callback: appends each chunk to the std::string and returns the full size, which
// tells curl all bytes were consumed.
std::size_t collect(char *data, std::size_t size, std::size_t count, void *out)
{
    static_cast<std::string *>(out)->append(data, size * count);
    return size * count;
}

// A GET unless postBody is non-null; the default argument is a null QByteArray, so an empty but
// non-null array would still POST.
QByteArray http(const QString &url, const QByteArray &postBody = {})
{
    std::string body;
    CURL *curl = curl_easy_init();
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, u.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_slist *headers = nullptr;
    if (!postBody.isNull()) {
        headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
        // An empty "Expect:" header stops curl from asking for 100-continue before sending a large
        // body.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody.constData());
        // The size is given explicitly because the bodies are binary and may contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody.size()));
    }
    // The result of the transfer isn't checked: whatever body bytes arrived are returned, possibly
    // none.
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    return QByteArray::fromStdString(body);
}

// A "VmRSS" or "VmHWM" figure of a running process, in kB.
long memoryKb(pid_t pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The colon is part of the prefix so that only the exact field name matches.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Starts args[0], searched in PATH, with the parent's environment and KELO_HOME set to home;
// returns -1 when the spawn fails.
pid_t spawn(const std::vector<std::string> &args, const std::string &home)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        // Any inherited KELO_HOME is dropped so the child sees exactly the one added below.
        if (std::string(*e).rfind("KELO_HOME=", 0) != 0)
            env.emplace_back(*e);
    }
    env.push_back(QStringLiteral("KELO_HOME=%1").arg(QString::fromStdString(home)).toStdString());
    std::vector<char *> argv, envp;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null, so its progress lines don't mix into the
    // report; standard error is inherited.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs the commands at once; wall time of the whole group, CPU time and memory summed / peaked over them.
Run runGroup(const std::vector<std::vector<std::string>> &commands, const std::vector<std::string> &homes)
{
    Run run;
    QElapsedTimer timer;
    timer.start();
    std::vector<pid_t> pids;
    for (std::size_t i = 0; i < commands.size(); ++i)
        pids.push_back(spawn(commands[i], homes[i]));
    std::size_t left = pids.size();
    std::vector<bool> done(pids.size(), false);
    while (left > 0) {
        for (std::size_t i = 0; i < pids.size(); ++i) {
            if (done[i])
                continue;
            int status = 0;
            rusage usage {};
            // wait4 reaps the child and returns its own resource use in usage.
            const pid_t r = wait4(pids[i], &status, WNOHANG, &usage);
            if (r == pids[i]) {
                done[i] = true;
                --left;
                // Seconds plus microseconds of user and system time, e.g. 1.2 s user and 0.3 s
                // system add 1.5 s.
                run.cpuSeconds += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
                    + usage.ru_stime.tv_usec / 1e6;
                run.ok = run.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            } else {
                // ru_maxrss would count the parent's memory at the spawn: read the process's own figures
                run.peakRssKb = std::max(run.peakRssKb, memoryKb(pids[i], "VmHWM"));
                // Samples from the first 200 ms are skipped, so the lowest figure isn't taken
                // while the process is still starting.
                const long rss = timer.elapsed() > 200 ? memoryKb(pids[i], "VmRSS") : 0;
                if (rss > 0)
                    run.minRssKb = run.minRssKb == 0 ? rss : std::min(run.minRssKb, rss);
            }
        }
        // The 5 ms poll bounds how late an exit is noticed, so the wall time can run a few
        // milliseconds long.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    return run;
}

// The fastest run by wall time alone; its CPU and memory figures come along with it. runs must not
// be empty.
Run best(const std::vector<Run> &runs)
{
    return *std::min_element(runs.begin(), runs.end(),
                             [](const Run &a, const Run &b) { return a.seconds < b.seconds; });
}

// The upper middle for an even count: {1, 2, 3, 4} gives 3. v must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The best kelo-fetch run and the best curl run, which may come from different rounds.
struct Comparison
{
    Run kelo;
    Run curl;
};

// Rounds alternate the two programs so that both see the same machine; the best round of each counts. One
// kelo-fetch client runs all the tasks at once (one worker thread each, as the client does), against one curl
// process per file. The client keeps its home (database, settled folder) from round to round; the files of
// the previous round are deleted first.
Comparison compare(const QString &fetch, const std::vector<QString> &urls, const QString &work, int rounds,
                   const std::vector<std::string> &fetchOptions = {})
{
    std::vector<Run> kelo, curl;
    QDir(work).removeRecursively();
    const QString home = work + "/home";
    for (int round = 0; round < rounds; ++round) {
        QDir(home + "/downloads").removeRecursively();
        QDir().mkpath(home);
        // The client command is rebuilt each round, because the task keys include the round
        // number.
        std::vector<std::string> client = {fetch.toStdString(), "--user", "bench"};
        client.insert(client.end(), fetchOptions.begin(), fetchOptions.end());
        std::vector<std::vector<std::string>> curls;
        for (std::size_t i = 0; i < urls.size(); ++i) {
            // File 2 in round 1 gets key "2-1" and name "file2-1.bin", so keys differ from round
            // to round in the kept database.
            const QString task = QStringLiteral("%1-%2").arg(i).arg(round);
            client.insert(client.end(),
                          {"--key", task.toStdString(), "--name",
                           QStringLiteral("file%1.bin").arg(task).toStdString(), "--url",
                           urls[i].toStdString()});
            // -s silences curl and -f makes an HTTP error a non-zero exit, which clears ok; each
            // curl file is overwritten in every round.
            curls.push_back({"curl", "-s", "-f", "-o",
                             QStringLiteral("%1/curl%2.bin").arg(work).arg(i).toStdString(),
                             urls[i].toStdString()});
        }
        // Each run starts with no dirty pages of the previous one, and the order alternates.
        auto runKelo = [&] {
            ::sync();
            // A single process runs all the tasks, so its group has one command and one home.
            kelo.push_back(runGroup({client}, {home.toStdString()}));
        };
        auto runCurl = [&] {
            ::sync();
            curl.push_back(runGroup(curls, std::vector<std::string>(curls.size(), home.toStdString())));
        };
        // Even rounds run kelo-fetch first and odd rounds curl first.
        if (round % 2 == 0) {
            runKelo();
            runCurl();
        } else {
            runCurl();
            runKelo();
        }
    }
    QDir(work).removeRecursively();
    return {best(kelo), best(curl)};
}

// gb is in GiB: 512 MiB gives 0.5, so 0.4 s of CPU reads as 0.80 s/GB. The throughput ratio is
// curl time over kelo-fetch time, e.g. 4.0 s / 4.2 s = 0.95.
void report(const char *title, const Comparison &c, double totalBytes)
{
    const double gb = totalBytes / (1024.0 * MiB);
    std::printf("%s\n", title);
    std::printf(
        "  kelo-fetch: %.3f s, %.0f MB/s, CPU %.2f s/GB, memory: peak %.1f MB, lowest sampled %.1f MB "
        "(goal: flat, under 30 MB)%s\n",
        c.kelo.seconds, totalBytes / MiB / c.kelo.seconds, c.kelo.cpuSeconds / gb, c.kelo.peakRssKb / 1024.0,
        c.kelo.minRssKb / 1024.0, c.kelo.ok ? "" : "  [FAILED]");
    std::printf("  curl -o   : %.3f s, %.0f MB/s, CPU %.2f s/GB%s\n", c.curl.seconds,
                totalBytes / MiB / c.curl.seconds, c.curl.cpuSeconds / gb, c.curl.ok ? "" : "  [FAILED]");
    std::printf("  throughput ratio kelo-fetch / curl = %.2f (goal >= 0.95); CPU ratio = %.2f\n",
                c.curl.seconds / c.kelo.seconds, c.kelo.cpuSeconds / c.curl.cpuSeconds);
}

// Runs op the given number of times and returns the median duration in milliseconds.
template<typename Op> double medianMs(int times, Op &&op)
{
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer t;
        t.start();
        op();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(ms);
}

void databaseBench()
{
    CDbManager &db = CDbManager::instance();
    const std::string user = "benchrows";
    // The user's data folder is deleted first, so the database is created fresh and holds only the
    // seeded rows.
    QDir(Paths::userDataDir(QString::fromStdString(user))).removeRecursively();
    db.SetUserId(user);
    db.createDb();
    db.setKeepOpen(false);
    // The seeding uses its own SQLite connection, not the manager's.
    bench::seedFinishedRows(user, 10000);
    std::printf("database: 10,000 finished rows (goal: under 20 ms)\n");
    // Both connection modes are timed against the same 10,000 rows.
    for (const bool keepOpen : {true, false}) {
        db.setKeepOpen(keepOpen);
        std::size_t n = 0;
        // n sums the result sizes and is printed, so each timed call's result is used; this first
        // line resets it.
        const double page0 = medianMs(30, [&] { n = db.GetDownloadedRecords(0, 12).size(); });
        const double page500 = medianMs(30, [&] { n += db.GetDownloadedRecords(500, 12).size(); });
        // Every seeded name contains "讲义", while "第999讲" fits only row 999, since row 9990's name
        // continues with a digit after "第999".
        const double searchMany = medianMs(30, [&] { n += db.SearchDownloadedRecords("讲义").size(); });
        const double searchFew = medianMs(30, [&] { n += db.SearchDownloadedRecords("第999讲").size(); });
        // 200 repetitions because a single lookup is short; "row5000" is one of the seeded uids.
        const double one = medianMs(200, [&] { n += db.GetDownRecord("row5000").uid.size(); });
        std::printf("  connection %s: GetDownloadedRecords page 0 %.2f ms, page 500 %.2f ms; "
                    "SearchDownloadedRecords all 10,000 matching %.2f ms, one matching %.2f ms; "
                    "GetDownRecord %.3f ms "
                    "(%zu)\n",
                    keepOpen ? "kept open " : "reopened  ", page0, page500, searchMany, searchFew, one, n);
    }
    // Keep-open is restored and the user cleared, leaving the singleton as other code expects to
    // find it.
    db.setKeepOpen(true);
    db.SetUserId({});
}

// The same seed gives the same bytes; only whole 8-byte words are filled, so a size not divisible
// by 8 leaves its tail uninitialised.
QByteArray noise(std::size_t size, unsigned seed)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    std::mt19937_64 random(seed);
    auto *words = reinterpret_cast<std::uint64_t *>(bytes.data());
    for (std::size_t i = 0; i < size / 8; ++i)
        words[i] = random();
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: download_bench <kelo-devserver> <kelo-fetch>\n");
        return 2;
    }
    // --queue-only skips the database bench and the single and parallel comparisons, running only
    // the queue comparison.
    const bool queueOnly = QCoreApplication::arguments().contains(QStringLiteral("--queue-only"));
    if (!queueOnly)
        databaseBench();
    if (QCoreApplication::arguments().contains(QStringLiteral("--db-only")))
        return 0;

    QTemporaryDir state;
    QProcess server;
    // Port 0 lets the devserver pick a free port, which it reports on its first output line.
    server.start(QString::fromLocal8Bit(argv[1]), {"--port", "0", "--state", state.path(), "--no-broker"});
    if (!server.waitForStarted() || !server.waitForReadyRead(30000)) {
        std::fprintf(stderr, "the devserver did not start\n");
        return 1;
    }
    // The fourth space-separated word of that line is the base URL; paths are appended to it
    // directly, so it has to end with a slash.
    const QString base = QString::fromUtf8(server.readLine()).section(' ', 3, 3);
    QString bigUrl;
    const QString listing = base + (queueOnly ? "__admin/files" : "__admin/files?big=1");
    for (const auto &f : QJsonDocument::fromJson(http(listing)).array()) {
        if (f.toObject().value("name").toString() == "big-512m.bin")
            bigUrl = f.toObject().value("url").toString();
    }
    std::vector<QString> parallelUrls;
    for (unsigned i = 0; i < (queueOnly ? 0 : 8); ++i) {
        // Each upload is 64 MiB of seeded noise; the devserver answers with JSON whose "url" field
        // gives the stored file.
        const QByteArray reply = http(base + "im/attachments?ext=bin", noise(64 * 1024 * 1024, i));
        parallelUrls.push_back(QJsonDocument::fromJson(reply).object().value("url").toString());
    }
    // In queue-only mode no parallel URLs exist, and the short-circuit keeps back() from being
    // called on the empty vector.
    if (bigUrl.isEmpty() || (!queueOnly && parallelUrls.back().isEmpty())) {
        std::fprintf(stderr, "the devserver did not list its files\n");
        return 1;
    }

    const QString fetch = QString::fromLocal8Bit(argv[2]);
    const QString work = Paths::home() + "work";
    if (!queueOnly) {
        report("one 512 MB download (best of 5 rounds each)", compare(fetch, {bigUrl}, work, 5), 512 * MiB);
        report("8 parallel 64 MB downloads (best of 3 rounds each)", compare(fetch, parallelUrls, work, 3),
               8 * 64 * MiB);
    }

    // The queue: three 256 MB tasks through the download queue (three places) against three curl processes.
    std::vector<QString> queuedUrls;
    for (unsigned i = 0; i < 3; ++i) {
        // Seeds 100 to 102 keep these files apart from the parallel files, which used seeds 0 to
        // 7.
        const QByteArray reply = http(base + "im/attachments?ext=bin", noise(256 * 1024 * 1024, 100 + i));
        queuedUrls.push_back(QJsonDocument::fromJson(reply).object().value("url").toString());
    }
    report("3 queued 256 MB downloads (best of 3 rounds each)",
           compare(fetch, queuedUrls, work, 3, {"--parallel", "3"}), 3 * 256 * MiB);

    // The devserver is asked to stop and given up to 10 s to exit.
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
