#include "platform/desktop/CrashHandler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kelo::CrashHandler;

namespace {

std::string nameOf(std::time_t when, long offset)
{
    char buf[20];
    CrashHandler::formatDumpName(when, offset, buf);
    return buf;
}

// Runs the crashing program and reaps it and every copy it restarts; returns when none is left.
void runUntilAllExit(const QString &program, const QStringList &env)
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const QString &kv : env)
            ::putenv(strdup(kv.toLocal8Bit().constData()));
        const QByteArray path = program.toLocal8Bit();
        ::execl(path.constData(), path.constData(), nullptr);
        ::_exit(127);
    }
    // every descendant is reparented to us: wait until there are none
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = ::waitpid(-1, nullptr, 0);
        if (done < 0 && errno == ECHILD)
            return;
    }
}

QStringList lines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(CrashHandler, DumpNameIsTheLocalTime)
{
    QDateTime utc(QDate(2024, 3, 5), QTime(0, 9, 10), Qt::UTC);
    EXPECT_EQ(nameOf(utc.toSecsSinceEpoch(), 8 * 3600), "20240305_080910.dmp");
    EXPECT_EQ(nameOf(utc.toSecsSinceEpoch(), -3600), "20240304_230910.dmp");
    QDateTime leap(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC);
    EXPECT_EQ(nameOf(leap.toSecsSinceEpoch(), 0), "20240229_235959.dmp");
    EXPECT_EQ(nameOf(0, 0), "19700101_000000.dmp");
}

TEST(CrashHandler, CrashRestartFlag)
{
    const char *plain[] = {"kelo"};
    const char *restarted[] = {"kelo", "/AppCrash", "/x/dump/20240305_080910.dmp"};
    EXPECT_FALSE(CrashHandler::isCrashRestart(1, plain));
    EXPECT_TRUE(CrashHandler::isCrashRestart(3, restarted));
}

// A crash writes its report and starts one new copy with "/AppCrash <dump>" and the arguments the client
// runs with; that copy crashes at once and must not start a third.
TEST(CrashHandler, CrashWritesReportAndRestartsOnce)
{
    for (const char *mode : {"segv", "throw"}) {
        QTemporaryDir dir;
        const QString dumps = dir.path() + "/state/dump";
        const QString markers = dir.path() + "/markers";
        runUntilAllExit(QStringLiteral(KELO_CRASH_CHILD),
                        {"CRASH_MARKERS=" + markers, "CRASH_DUMP_DIR=" + dumps, QString("CRASH_MODE=") + mode,
                         "CRASH_RESTART_ARGS=--deploy|/etc/kelo/d.ini|--lang|en"});

        const QStringList runs = lines(markers);
        ASSERT_EQ(runs.size(), 2) << mode;
        EXPECT_EQ(runs[0].split(' ').size(), 1) << "first run has no arguments";
        const QStringList second = runs[1].split(' ');
        ASSERT_EQ(second.size(), 7);
        EXPECT_EQ(second[1], "/AppCrash");
        EXPECT_TRUE(second[2].startsWith(dumps + "/"));
        EXPECT_EQ(second.mid(3), QStringList({"--deploy", "/etc/kelo/d.ini", "--lang", "en"}));
        EXPECT_TRUE(QFile::exists(second[2]));

        const QStringList reports = QDir(dumps).entryList({"*.dmp"}, QDir::Files);
        ASSERT_GE(reports.size(), 1); // both crashes may fall in the same second and share a name
        EXPECT_TRUE(QRegularExpression("^\\d{8}_\\d{6}\\.dmp$").match(reports[0]).hasMatch());
        const QStringList report = lines(dumps + "/" + reports.last());
        ASSERT_FALSE(report.isEmpty());
        EXPECT_EQ(report[0], "crash report");
        EXPECT_TRUE(report.join('\n').contains(std::string(mode) == "segv" ? "SIGSEGV" : "uncaught exception"));
        EXPECT_TRUE(report.join('\n').contains("backtrace:"));

        struct stat st {};
        ASSERT_EQ(::stat(dumps.toLocal8Bit().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}
