#pragma once

#include "platform/im/SqliteDb.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kelo::im {

// The writing connection of a WAL database on a thread of its own: writes run there in the order they were
// queued. The writes of kCommitDelay share one transaction (at most kMaxBatch of them; sooner when someone
// waits): a commit writes to disk, and the disk can stall for many milliseconds when the file system is busy.
// The thread that queues never waits for it unless it asks to.
class MsgLogWriter
{
public:
    using Write = std::function<bool(SqliteDb &db)>;
    static constexpr int kMaxBatch = 500;
    static constexpr std::chrono::milliseconds kCommitDelay {100};

    MsgLogWriter() = default;
    ~MsgLogWriter() { stop(); }
    MsgLogWriter(const MsgLogWriter &) = delete;
    MsgLogWriter &operator=(const MsgLogWriter &) = delete;

    // Opens the connection (automatic checkpoints off: WalCheckpointer does them) and starts the thread.
    bool start(const std::string &path);
    void stop(); // commits what is queued first

    // Queues a write; returns its number (they count up from 1), or 0 when the writer is not running (the
    // write is dropped).
    std::uint64_t post(Write write);
    // Queues a write and waits until it is committed; its result.
    bool run(Write write);
    // Waits until everything queued so far is committed.
    void flush();
    // The number of the last write committed.
    std::uint64_t committed() const { return m_committed.load(std::memory_order_acquire); }

private:
    void loop();
    void waitFor(std::uint64_t number);
    std::uint64_t writeBatch(std::unique_lock<std::mutex> &lock);

    SqliteDb m_db;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::pair<std::uint64_t, Write>> m_queue;
    std::uint64_t m_queued = 0;
    std::uint64_t m_wanted = 0; // the last write someone waits for
    std::atomic<std::uint64_t> m_committed {0};
    bool m_stopping = false;
    bool m_running = false; // the thread takes writes
    bool m_idle = false;    // the thread waits for a first write: a new one wakes it
    std::thread m_thread;
};

} // namespace kelo::im
