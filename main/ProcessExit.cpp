/*
 * Ends player processes by pid and builds the hooks the application uses to quit or restart
 * itself. endStartedPlayers checks through /proc that each pid still runs one of the given
 * programs, opens a pidfd for it and sends SIGTERM. It then waits on every pidfd against one
 * shared deadline and sends SIGKILL to those still running. The pidfd is opened before the first
 * signal, so the later wait and kill reach that same process even if its id is reused meanwhile.
 */
#include "main/ProcessExit.h"

#include "platform/base/Log.h"
#include "platform/desktop/DesktopOpener.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kelo {

namespace {

// True when the process runs one of the programs (compared as canonical paths).
bool runsProgram(qint64 pid, const std::vector<QString> &programs)
{
    // Resolving /proc/<pid>/exe gives the running executable. An empty result means the process is
    // gone or cannot be inspected, so it is not signalled.
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    if (exe.isEmpty())
        return false;
    return std::any_of(programs.begin(), programs.end(), [&exe](const QString &program) {
        return !program.isEmpty() && QFileInfo(program).canonicalFilePath() == exe;
    });
}

// Waits until the process ends or the time is up, without polling in a loop: its pidfd becomes readable
// when it ends. True when it ended.
bool waitForEnd(int pidfd, std::chrono::milliseconds timeout)
{
    pollfd entry {pidfd, POLLIN, 0};
    return ::poll(&entry, 1, int(timeout.count())) > 0;
}

} // namespace

ProcessHooks ProcessHooks::application(const QStringList &restartArguments, DesktopOpener &starter)
{
    ProcessHooks hooks;
    hooks.exit = [](int code) {
        QCoreApplication::exit(code);
    };
    // restartArguments is captured by value, but starter by reference, so the DesktopOpener must
    // outlive the hooks.
    hooks.startNewInstance = [restartArguments, &starter] {
        if (!starter.startDetached(QCoreApplication::applicationFilePath(), restartArguments, nullptr))
            KLOG_ERROR << "the client could not be started again";
    };
    return hooks;
}

int endStartedPlayers(const std::vector<qint64> &pids, const std::vector<QString> &programs,
                      std::chrono::milliseconds grace)
{
    std::vector<std::pair<qint64, int>> running; // pid, pidfd
    for (const qint64 pid : pids) {
        if (pid <= 0 || !runsProgram(pid, programs))
            continue;
        // If the pidfd cannot be opened, the pid is skipped before any signal is sent.
        const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
        if (pidfd < 0)
            continue;
        if (::kill(pid_t(pid), SIGTERM) == 0) {
            KLOG_INFO << "player ended, pid:[" << pid << "]";
            running.emplace_back(pid, pidfd);
        } else {
            ::close(pidfd);
        }
    }
    // One deadline serves all processes. With a grace of 3000 ms and a first wait of 2000 ms, the
    // second process gets at most 1000 ms, and 0 once time is spent. The loop as a whole therefore
    // waits about one grace period, not one per process.
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (const auto &[pid, pidfd] : running) {
        const auto left = std::max(std::chrono::milliseconds(0),
                                   std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()));
        if (!waitForEnd(pidfd, left)) {
            KLOG_WARN << "player did not end in time, killed, pid:[" << pid << "]";
            ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
        }
        ::close(pidfd);
    }
    // Counts the processes that accepted SIGTERM, including those later killed.
    return int(running.size());
}

} // namespace kelo
