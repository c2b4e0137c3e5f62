#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kelo::im {

// Moves a WAL database's checkpoints (and their disk syncs) off the writing thread: a thread of its own with
// its own connection checkpoints the file twice a second; the writer turns its automatic checkpoints off.
class WalCheckpointer
{
public:
    WalCheckpointer() = default;
    ~WalCheckpointer() { stop(); }
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    void start(const std::string &path);
    void stop(); // a last checkpoint, then the thread ends

private:
    void run(std::string path);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace kelo::im
