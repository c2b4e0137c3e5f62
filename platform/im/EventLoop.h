#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace kelo::im {

// The IM layer's own thread: tasks run one after another in the order they were posted; delayed tasks run
// once their time has come unless cancelled. Every callback of the layer runs here.
class EventLoop
{
public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    EventLoop();
    ~EventLoop(); // stops
    // Ends the thread after the running task; tasks still queued (and timers) are dropped. Not from the loop
    // itself.
    void stop();
    EventLoop(const EventLoop &) = delete;
    EventLoop &operator=(const EventLoop &) = delete;

    // False when the loop is stopping: the task is dropped.
    bool post(Task task);
    TimerId postDelayed(std::chrono::milliseconds delay, Task task);
    void cancel(TimerId id);
    bool isLoopThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

    // Runs the task on the loop and waits for it (from any other thread). False when the task was dropped
    // because the loop is stopping (before or while it waited): the task did not run.
    bool runAndWait(Task task);
    // Tasks waiting to run (diagnostics and tests).
    std::size_t queued() const;

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    std::multimap<std::chrono::steady_clock::time_point, std::pair<TimerId, Task>> m_timers;
    TimerId m_nextTimer = 1;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace kelo::im
