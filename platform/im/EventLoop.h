#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace kelo::im {

// A socket the loop watches between its tasks (the MQTT connection's): the loop asks for the descriptor and
// whether something waits to be written each time it is about to wait, and hands over what became ready.
class IoSource
{
public:
    virtual int fd() const = 0; // -1: nothing to watch now
    virtual bool wantsWrite() const = 0;
    virtual void onReady(bool readable, bool writable) = 0;

protected:
    ~IoSource() = default;
};

// The IM layer's own thread: tasks run one after another in the order they were posted; delayed tasks run
// once their time has come unless cancelled; between them the loop serves its socket. Every callback of the
// layer runs here.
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

    // The socket to serve (one at a time); on the loop thread only. `unwatch` forgets it if it is that one.
    void watch(IoSource *source) { m_source = source; }
    void unwatch(const IoSource *source);

    // Runs the task on the loop and waits for it (from any other thread). False when the task was dropped
    // because the loop is stopping (before or while it waited): the task did not run.
    bool runAndWait(Task task);
    // Tasks waiting to run (diagnostics and tests).
    std::size_t queued() const;

private:
    void run();
    // Waits until a post wakes the loop, the socket is ready or `timeoutMs` passed (-1: no limit); 0 only
    // looks. Serves the socket.
    void waitForWork(int timeoutMs);
    void wake();

    mutable std::mutex m_mutex;
    std::deque<Task> m_tasks;
    std::multimap<std::chrono::steady_clock::time_point, std::pair<TimerId, Task>> m_timers;
    TimerId m_nextTimer = 1;
    bool m_quit = false;
    bool m_sleeping = false; // the loop waits in poll: a post must wake it
    int m_wakeFd = -1;
    IoSource *m_source = nullptr; // loop thread only
    std::thread m_thread;
};

} // namespace kelo::im
