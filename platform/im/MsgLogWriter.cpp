#include "platform/im/MsgLogWriter.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace kelo::im {

bool MsgLogWriter::start(const std::string &path)
{
    stop();
    if (!m_db.open(path) || !m_db.exec("PRAGMA wal_autocheckpoint=0"))
        return false;
    m_stopping = false;
    m_running = true;
    m_thread = std::thread([this] { loop(); });
    return true;
}

void MsgLogWriter::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_db.close();
}

std::uint64_t MsgLogWriter::post(Write write)
{
    std::uint64_t number = 0;
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running || m_stopping)
            return 0; // no log open: dropped
        number = ++m_queued;
        m_queue.emplace_back(number, std::move(write));
        // A batch that is open takes it when its time is up: waking the writer for each write would cost the
        // queueing thread (the IM thread, for a received message) a switch to the writer and back.
        wake = std::exchange(m_idle, false);
    }
    if (wake)
        m_wake.notify_one();
    return number;
}

bool MsgLogWriter::run(Write write)
{
    auto result = std::make_shared<bool>(false);
    waitFor(post([result, write = std::move(write)](SqliteDb &db) { return *result = write(db); }));
    return *result;
}

void MsgLogWriter::flush()
{
    std::uint64_t last = 0;
    {
        std::lock_guard lock(m_mutex);
        last = m_queued;
    }
    waitFor(last);
}

void MsgLogWriter::waitFor(std::uint64_t number)
{
    std::unique_lock lock(m_mutex);
    m_wanted = std::max(m_wanted, number);
    m_wake.notify_one();
    // Without the thread (not started, or stopped) nothing would ever be committed.
    m_done.wait(lock, [&] { return committed() >= number || !m_running; });
}

void MsgLogWriter::loop()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_idle = m_queue.empty();
        m_wake.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
        m_idle = false;
        if (m_queue.empty()) { // stopping, everything committed
            m_running = false;
            m_done.notify_all();
            return;
        }
        const std::uint64_t last = writeBatch(lock);
        lock.unlock();
        m_db.exec("COMMIT");
        lock.lock();
        m_committed.store(last, std::memory_order_release);
        m_done.notify_all();
    }
}

// Runs the queued writes in one transaction, and those queued until kCommitDelay has passed (taken then, not
// one by one as they come), unless someone waits for them; returns the number of the last one.
std::uint64_t MsgLogWriter::writeBatch(std::unique_lock<std::mutex> &lock)
{
    lock.unlock();
    m_db.exec("BEGIN");
    lock.lock();
    const auto deadline = std::chrono::steady_clock::now() + kCommitDelay;
    const auto hurry = [this] {
        return m_stopping || m_wanted > committed();
    };
    std::uint64_t last = 0;
    int written = 0;
    bool timeUp = false;
    while (true) {
        for (; written < kMaxBatch && !m_queue.empty(); ++written) {
            auto [number, write] = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            write(m_db);
            lock.lock();
            last = number;
        }
        if (written >= kMaxBatch || hurry() || timeUp)
            return last;
        timeUp = !m_wake.wait_until(lock, deadline, hurry);
    }
}

} // namespace kelo::im
