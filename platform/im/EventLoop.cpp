#include "platform/im/EventLoop.h"

#include <future>

namespace kelo::im {

EventLoop::EventLoop()
    : m_thread([this] { run(); })
{
}

EventLoop::~EventLoop() { stop(); }

void EventLoop::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // Dropped outside the lock: a dropped task may own a waiter's completion, which then reports the drop.
    std::deque<Task> tasks;
    decltype(m_timers) timers;
    {
        std::lock_guard lock(m_mutex);
        tasks.swap(m_tasks);
        timers.swap(m_timers);
    }
}

bool EventLoop::post(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_quit)
            return false;
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
    return true;
}

std::size_t EventLoop::queued() const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

EventLoop::TimerId EventLoop::postDelayed(std::chrono::milliseconds delay, Task task)
{
    TimerId id = 0;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextTimer++;
        m_timers.emplace(std::chrono::steady_clock::now() + delay, std::make_pair(id, std::move(task)));
    }
    m_wake.notify_one();
    return id;
}

void EventLoop::cancel(TimerId id)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->second.first == id) {
            m_timers.erase(it);
            return;
        }
    }
}

namespace {

// Completes a waiter exactly once: true when its task ran, false when the task was destroyed without running
// (dropped by a stopping loop).
class Completion
{
public:
    ~Completion()
    {
        if (!m_set)
            m_done.set_value(false);
    }
    std::future<bool> future() { return m_done.get_future(); }
    void ran()
    {
        m_set = true;
        m_done.set_value(true);
    }

private:
    std::promise<bool> m_done;
    bool m_set = false;
};

} // namespace

bool EventLoop::runAndWait(Task task)
{
    if (isLoopThread()) {
        task();
        return true;
    }
    auto completion = std::make_shared<Completion>();
    std::future<bool> done = completion->future();
    // The loop's copy of the completion is its only one: dropping the task (refused, or discarded at stop)
    // completes the waiter.
    post([&task, completion = std::move(completion)] {
        task();
        completion->ran();
    });
    return done.get();
}

void EventLoop::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        const auto now = std::chrono::steady_clock::now();
        if (!m_timers.empty() && m_timers.begin()->first <= now) {
            Task task = std::move(m_timers.begin()->second.second);
            m_timers.erase(m_timers.begin());
            lock.unlock();
            task();
            lock.lock();
            continue;
        }
        if (!m_tasks.empty()) {
            Task task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
            continue;
        }
        if (m_timers.empty())
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, m_timers.begin()->first);
    }
}

} // namespace kelo::im
