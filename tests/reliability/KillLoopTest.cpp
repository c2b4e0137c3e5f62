// kill -9 at random moments while the client writes each kind of file it keeps, again and again, as a power
// cut of the process would: every file must open afterwards and hold everything the writer had finished.
// A forked child writes in a loop and reports each finished write on a pipe; the parent kills it after a random
// number of reports (so the kill lands somewhere inside a later write), checks the file, and starts the next
// child on the same file. The counts are printed at the end of each kind.
#include "download/CDbManager.h"
#include "download/CRegeditManager.h"
#include "login/SavedAccounts.h"
#include "platform/base/Paths.h"
#include "platform/base/SettingsLocks.h"
#include "platform/im/MsgLogStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <functional>
#include <map>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelo;

namespace {

constexpr int kKills = 50;

std::mt19937 &random()
{
    static std::mt19937 generator(std::random_device {}());
    return generator;
}

// Reads one report; false at the end of the pipe or after `timeoutMs` without one.
bool readReport(int fd, int &value, int timeoutMs)
{
    pollfd p {fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return false;
    return ::read(fd, &value, sizeof value) == ssize_t(sizeof value);
}

struct Round
{
    int lastReported = 0; // the last write the child said it finished (0: none)
    bool killed = false;  // the child was still writing when SIGKILL came
};

// Runs write(first), write(first + 1), … in a child until it is killed after 1 to 3 reports.
Round killWhileWriting(int first, const std::function<void(int)> &write)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        for (int i = first;; ++i) {
            write(i);
            if (::write(fds[1], &i, sizeof i) != ssize_t(sizeof i))
                ::_exit(3);
        }
    }
    ::close(fds[1]);
    Round round;
    const int reports = std::uniform_int_distribution(1, 3)(random());
    int value = 0;
    for (int n = 0; n < reports && readReport(fds[0], value, 60000); ++n)
        round.lastReported = value;
    round.killed = ::kill(child, SIGKILL) == 0;
    int status = 0;
    ::waitpid(child, &status, 0);
    round.killed = round.killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // reports written between the last read and the kill count too
    while (readReport(fds[0], value, 0))
        round.lastReported = value;
    ::close(fds[0]);
    return round;
}

// A kill between QSettings creating its lock file and writing its owner into it leaves an empty lock file,
// which the next writer takes for a live one until it is 30 s old: the client removes such files when it
// starts, as here after each kill (counted), so the loop measures the files and not that wait. A kill while
// QSaveFile writes leaves its unfinished copy, which the client also removes when it starts.
int emptyLocksRemoved = 0;
int temporariesRemoved = 0;

void cleanUpAsAtStart()
{
    emptyLocksRemoved += removeAbandonedSettingsLocks();
    temporariesRemoved += removeAbandonedSettingsTemporaries();
}

// kKills kills of a writer of `kind`; after each, `check(lastReported)` says what was wrong, or "".
void killLoop(const char *kind, const std::function<void(int)> &write,
              const std::function<std::string(int)> &check)
{
    int next = 1, killed = 0, intact = 0, writes = 0;
    emptyLocksRemoved = 0;
    temporariesRemoved = 0;
    for (int k = 0; k < kKills; ++k) {
        const Round round = killWhileWriting(next, write);
        cleanUpAsAtStart();
        ASSERT_GE(round.lastReported, next) << kind << ": the writer reported nothing";
        killed += round.killed;
        writes += round.lastReported - next + 1;
        const std::string problem = check(round.lastReported);
        EXPECT_EQ(problem, "") << kind << " after kill " << k + 1;
        intact += problem.empty();
        // the write the kill interrupted may or may not have landed; the next child starts past it
        next = round.lastReported + 2;
    }
    std::printf("%-16s kills %d, files intact after %d, finished writes %d, empty lock files %d, unfinished copies %d\n",
                kind, killed, intact, writes, emptyLocksRemoved, temporariesRemoved);
}

QString number(int i) { return QString::number(i); }

std::string messageId(int i) { return QStringLiteral("m%1").arg(i).toStdString(); }

// The value is the one of the last finished write, or of the one the kill interrupted.
bool lastOrInterrupted(const QString &value, const QString &prefix, int last)
{
    return value == prefix + number(last) || value == prefix + number(last + 1);
}

} // namespace

TEST(KillLoop, SavedAccountsFile)
{
    const QString ini = Paths::keloIniFile();
    QFile::remove(ini);
    killLoop(
        "kelo.ini",
        [&](int i) {
            SavedAccounts accounts(ini, nullptr);
            accounts.save({.userName = QStringLiteral("user") + number(i % 3) + QStringLiteral("-") + number(i),
                           .rememberPwd = true,
                           .autoLogin = i % 2 == 0});
        },
        [&](int last) -> std::string {
            if (QFileInfo(ini).size() == 0)
                return "the file is empty";
            const QList<SavedAccount> accounts = SavedAccounts(ini, nullptr).load();
            if (accounts.isEmpty())
                return "no account";
            const QString current = accounts.first().userName.section(QLatin1Char('-'), 1);
            if (current != number(last) && current != number(last + 1))
                return "the current account is " + accounts.first().userName.toStdString();
            return {};
        });
    // A killed write leaves nothing behind under another name once the next client has started (QSettings' lock
    // file is taken over by the next writer; an unfinished copy is removed at start).
    QStringList leftovers = QDir(QFileInfo(ini).path()).entryList({QStringLiteral("kelo.ini*")}, QDir::Files);
    leftovers.removeAll(QStringLiteral("kelo.ini"));
    leftovers.removeAll(QStringLiteral("kelo.ini.lock"));
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(' ').toStdString();
}

TEST(KillLoop, OnlyUnfinishedSettingsCopiesGoAtStart)
{
    QDir config(Paths::configDir());
    const QStringList copies {"kelo.ini.LPpYfC", "registry.conf.a1B2c3", "KeloLogConf.ini.zzzzzz"};
    const QStringList kept {"kelo.ini", "kelo.ini.lock", "kelo.ini.bak", "kelo.ini.LPpYfCx", "notes.txt.LPpYfC"};
    for (const QString &name : copies + kept) {
        QFile file(config.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write("x");
    }
    EXPECT_EQ(removeAbandonedSettingsTemporaries(), copies.size());
    for (const QString &name : copies)
        EXPECT_FALSE(config.exists(name)) << name.toStdString();
    for (const QString &name : kept) {
        EXPECT_TRUE(config.exists(name)) << name.toStdString();
        config.remove(name);
    }
}

TEST(KillLoop, DownloadFolderSetting)
{
    killLoop(
        "settings store",
        [](int i) { CRegeditManager::SetRegDownLoadValue("/downloads/" + std::to_string(i) + "/"); },
        [](int last) -> std::string {
            const QString value = QString::fromStdString(CRegeditManager::GetRegDownLoadValue());
            if (!lastOrInterrupted(value.section(QLatin1Char('/'), 2, 2), QString(), last))
                return "the folder reads [" + value.toStdString() + "]";
            return {};
        });
}

TEST(KillLoop, AutostartEntry)
{
    killLoop(
        "autostart entry",
        [](int i) { CRegeditManager::SetAutoStart(true, QStringLiteral("/opt/kelo%1/kelo").arg(i)); },
        [](int last) -> std::string {
            QFile entry(Paths::autostartFile());
            if (!entry.open(QIODevice::ReadOnly))
                return "no entry";
            const QByteArray text = entry.readAll();
            const qsizetype at = text.indexOf("\nExec=");
            const QByteArray exec = at < 0 ? QByteArray() : text.mid(at + 6, text.indexOf('\n', at + 6) - at - 6);
            const QString program = QString::fromUtf8(exec).section(QLatin1Char('/'), 2, 2);
            if (!text.endsWith('\n') || !exec.endsWith("\" --autostart")
                || !lastOrInterrupted(program, QStringLiteral("kelo"), last))
                return "the entry starts [" + exec.toStdString() + "]";
            return {};
        });
}

TEST(KillLoop, UserDatabase)
{
    CDbManager &db = CDbManager::instance();
    const std::string user = "killloop" + std::to_string(::getpid());
    std::vector<int> committed;
    killLoop(
        "user_data.db",
        [&](int i) {
            static bool opened = (db.SetUserId(user), true);
            (void)opened;
            DownTaskRecord row;
            row.uid = "row" + std::to_string(i);
            row.fileName = row.uid + ".pdf";
            row.fileUrl = "http://h/" + row.uid;
            row.totleSize = i;
            db.SaveDownRecord(row);
        },
        [&](int last) -> std::string {
            for (int i = committed.empty() ? 1 : committed.back() + 2; i <= last; ++i)
                committed.push_back(i);
            db.SetUserId(user);
            std::string problem;
            if (db.checkOpen().kind != CDbManager::OpenProblem::Kind::None)
                problem = "the file does not open with its key";
            for (const int i : committed) {
                if (problem.empty() && db.GetDownRecord("row" + std::to_string(i)).totleSize != i)
                    problem = "row " + std::to_string(i) + " is missing";
            }
            db.SetUserId({}); // the next child opens its own connection
            return problem;
        });
}

TEST(KillLoop, ImMessageLog)
{
    const std::string path = (Paths::home() + QStringLiteral("/killloop-msglog.db")).toStdString();
    const auto message = [](int i) {
        im::ImMessage msg;
        msg.clientMsgId = messageId(i);
        msg.sessionType = im::SessionType::Team;
        msg.sessionId = msg.receiver = "team1";
        msg.sender = "peer";
        msg.time = 1'700'000'000'000LL + i;
        msg.content = "message " + std::to_string(i);
        return msg;
    };
    std::vector<int> acknowledged;
    killLoop(
        "IM message log",
        [&](int i) {
            static im::MsgLogStore store;
            if (!store.isOpen()) {
                store.open(path);
                // the broker sends again what was not acknowledged before the kill: the last one may be stored
                store.insert(message(i - 1));
                store.commit();
            }
            store.insert(message(i));
            store.commit(); // acknowledged only once committed
        },
        [&](int last) -> std::string {
            for (int i = acknowledged.empty() ? 1 : acknowledged.back() + 2; i <= last; ++i)
                acknowledged.push_back(i);
            im::MsgLogStore store;
            if (!store.open(path))
                return "the log does not open";
            std::map<std::string, int> copies;
            for (const im::ImMessage &msg : store.query("team1", im::SessionType::Team, 1'000'000, 0))
                ++copies[msg.clientMsgId];
            store.close();
            for (const int i : acknowledged) {
                const int n = copies[messageId(i)];
                if (n != 1)
                    return "message " + std::to_string(i) + " is there " + std::to_string(n) + " times";
            }
            return {};
        });
}
