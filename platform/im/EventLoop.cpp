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
}

void EventLoop::post(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_quit)
            return;
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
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

void EventLoop::runAndWait(Task task)
{
    if (isLoopThread()) {
        task();
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_quit)
            return;
    }
    std::promise<void> done;
    post([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

void EventLoop::setIdleHandler(Task handler)
{
    runAndWait([&] { m_idle = std::move(handler); });
}

void EventLoop::run()
{
    std::unique_lock lock(m_mutex);
    bool busy = false;
    while (!m_quit) {
        const auto now = std::chrono::steady_clock::now();
        if (!m_timers.empty() && m_timers.begin()->first <= now) {
            Task task = std::move(m_timers.begin()->second.second);
            m_timers.erase(m_timers.begin());
            lock.unlock();
            task();
            lock.lock();
            busy = true;
            continue;
        }
        if (!m_tasks.empty()) {
            Task task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
            busy = true;
            continue;
        }
        if (busy && m_idle) {
            busy = false;
            lock.unlock();
            m_idle();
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
