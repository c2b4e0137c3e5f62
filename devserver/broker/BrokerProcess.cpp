#include "devserver/broker/BrokerProcess.h"

#include "platform/base/Log.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelo::devserver {

namespace {

constexpr auto kGracePeriod = std::chrono::seconds(5);
constexpr auto kRestartPause = std::chrono::milliseconds(500);

} // namespace

BrokerProcess::BrokerProcess(std::string program, std::string configFile)
    : m_program(std::move(program))
    , m_configFile(std::move(configFile))
{
}

BrokerProcess::~BrokerProcess() { stop(); }

pid_t BrokerProcess::spawn()
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The broker ends with the thread that supervises it, and keeps none of our descriptors' pipes open.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
        // The server blocks its stop signals for its own sigwait; the broker must get them, or every stop
        // waits out the grace period.
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(devnull, STDOUT_FILENO);
        ::dup2(devnull, STDERR_FILENO);
        char *argv[] = {m_program.data(), const_cast<char *>("-c"), m_configFile.data(), nullptr};
        ::execv(m_program.c_str(), argv);
        ::_exit(127);
    }
    if (pid < 0)
        KLOG_ERROR << "cannot start the broker:[" << std::strerror(errno) << "]";
    else
        KLOG_INFO << "broker started pid:[" << pid << "]";
    return pid;
}

bool BrokerProcess::start(std::string *error)
{
    stop();
    if (::access(m_program.c_str(), X_OK) != 0) {
        if (error)
            *error = m_program + " is not an executable";
        return false;
    }
    std::unique_lock lock(m_mutex);
    m_stopping = false;
    m_failed = false;
    m_supervisor = std::thread([this] { supervise(); });
    m_changed.wait(lock, [this] { return m_pid > 0 || m_failed; });
    if (m_failed && error)
        *error = "cannot start " + m_program;
    return !m_failed;
}

// Runs on its own thread for the life of the broker: starts it, waits for it, restarts it when it ends on its
// own. The broker is tied to this thread (it gets SIGTERM when the thread ends).
void BrokerProcess::supervise()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        const pid_t pid = spawn();
        m_pid = pid;
        m_failed = pid < 0;
        m_changed.notify_all();
        if (pid < 0)
            break;
        lock.unlock();
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        lock.lock();
        m_pid = -1;
        m_changed.notify_all();
        if (m_stopping)
            break;
        KLOG_WARN << "broker ended on its own, status:[" << status << "]; restarting";
        if (m_changed.wait_for(lock, kRestartPause, [this] { return m_stopping; }))
            break;
    }
}

void BrokerProcess::stop()
{
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        if (!m_changed.wait_for(lock, kGracePeriod, [this] { return m_pid <= 0; }) && m_pid > 0)
            kill(m_pid, SIGKILL);
    }
    m_changed.notify_all();
    lock.unlock();
    if (m_supervisor.joinable())
        m_supervisor.join();
}

bool BrokerProcess::reload() { return signal(SIGHUP); }

bool BrokerProcess::signal(int signal)
{
    std::lock_guard lock(m_mutex);
    return m_pid > 0 && kill(m_pid, signal) == 0;
}

bool BrokerProcess::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_pid > 0;
}

} // namespace kelo::devserver
