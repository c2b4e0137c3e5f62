#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

namespace kelo::devserver {

// One supervised broker process: started with a configuration file, restarted when it dies on its own,
// reloaded by SIGHUP, ended by SIGTERM (SIGKILL after a grace period).
class BrokerProcess
{
public:
    BrokerProcess(std::string program, std::string configFile);
    ~BrokerProcess();
    BrokerProcess(const BrokerProcess &) = delete;
    BrokerProcess &operator=(const BrokerProcess &) = delete;

    bool start(std::string *error);
    void stop();
    bool reload();
    bool signal(int signal); // to the running broker
    bool isRunning() const;

private:
    pid_t spawn();
    void supervise();

    std::string m_program;
    std::string m_configFile;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    pid_t m_pid = -1;
    bool m_stopping = false;
    bool m_failed = false;
    std::thread m_supervisor;
};

} // namespace kelo::devserver
