/*
 * Runs PASSIVE checkpoints on a thread with its own connection every 500 ms, and runs one more
 * when stop wakes it before the thread ends.
 */
#include "platform/im/WalCheckpointer.h"

#include "platform/im/SqliteDb.h"

#include <chrono>

namespace kelo::im {

namespace {

constexpr auto kInterval = std::chrono::milliseconds(500);

} // namespace

void WalCheckpointer::start(const std::string &path)
{
    stop();
    m_stopping = false;
    m_thread = std::thread([this, path] { run(path); });
}

void WalCheckpointer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void WalCheckpointer::run(std::string path)
{
    SqliteDb db;
    if (!db.open(path))
        return;
    std::unique_lock lock(m_mutex);
    while (true) {
        // Returns after kInterval, or at once when stopping; the checkpoint runs either way, so a
        // stop still gets a final one, and the lock is released around it so stop is not held up.
        const bool stopping = m_wake.wait_for(lock, kInterval, [this] { return m_stopping; });
        lock.unlock();
        db.exec("PRAGMA wal_checkpoint(PASSIVE)");
        lock.lock();
        if (stopping)
            return;
    }
}

} // namespace kelo::im
