#include "devserver/broker/BrokerProcess.h"

#include "platform/base/Log.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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
    char *argv[] = {m_program.data(), const_cast<char *>("-c"), m_configFile.data(), nullptr};
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int rc = posix_spawn(&pid, m_program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        KLOG_ERROR << "cannot start the broker:[" << std::strerror(rc) << "]";
        return -1;
    }
    KLOG_INFO << "broker started pid:[" << pid << "]";
    return pid;
}

bool BrokerProcess::start(std::string *error)
{
    stop();
    std::lock_guard lock(m_mutex);
    m_stopping = false;
    m_pid = spawn();
    if (m_pid < 0) {
        if (error)
            *error = "cannot start " + m_program;
        return false;
    }
    m_supervisor = std::thread([this] { supervise(); });
    return true;
}

void BrokerProcess::supervise()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping && m_pid > 0) {
        const pid_t pid = m_pid;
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
        m_pid = spawn();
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

bool BrokerProcess::reload()
{
    std::lock_guard lock(m_mutex);
    return m_pid > 0 && kill(m_pid, SIGHUP) == 0;
}

bool BrokerProcess::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_pid > 0;
}

} // namespace kelo::devserver
