#include "platform/im/EventLoop.h"

#include "platform/base/Log.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <utility>

namespace kelo::im {

namespace {

// Tasks that may run one after another before the socket is looked at again.
constexpr int kTasksBetweenPolls = 8;

} // namespace

EventLoop::EventLoop()
    : m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_wakeFd < 0)
        KLOG_ERROR << "cannot create the IM loop's wake-up descriptor, errno:[" << errno << "]";
    m_thread = std::thread([this] { run(); });
}

EventLoop::~EventLoop()
{
    stop();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void EventLoop::wake()
{
    const std::uint64_t one = 1;
    if (::write(m_wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
        KLOG_WARN << "cannot wake the IM loop, errno:[" << errno << "]";
}

void EventLoop::unwatch(const IoSource *source)
{
    if (m_source == source)
        m_source = nullptr;
}

void EventLoop::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    wake();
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
    bool sleeping = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_quit)
            return false;
        m_tasks.push_back(std::move(task));
        sleeping = std::exchange(m_sleeping, false);
    }
    if (sleeping)
        wake();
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
    bool sleeping = false;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextTimer++;
        m_timers.emplace(std::chrono::steady_clock::now() + delay, std::make_pair(id, std::move(task)));
        sleeping = std::exchange(m_sleeping, false);
    }
    if (sleeping)
        wake();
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
    int sincePoll = 0;
    while (!m_quit) {
        const auto now = std::chrono::steady_clock::now();
        Task task;
        if (!m_timers.empty() && m_timers.begin()->first <= now) {
            task = std::move(m_timers.begin()->second.second);
            m_timers.erase(m_timers.begin());
        } else if (!m_tasks.empty()) {
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        if (task) {
            lock.unlock();
            task();
            task = nullptr; // what it owns goes outside the lock
            if (++sincePoll >= kTasksBetweenPolls) { // a steady stream of tasks does not starve the socket
                sincePoll = 0;
                waitForWork(0);
            }
            lock.lock();
            continue;
        }
        int timeoutMs = -1;
        if (!m_timers.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_timers.begin()->first - now);
            timeoutMs = int(std::min<std::chrono::milliseconds::rep>(left.count(), 60'000));
        }
        m_sleeping = true;
        lock.unlock();
        sincePoll = 0;
        waitForWork(timeoutMs);
        lock.lock();
        m_sleeping = false;
    }
}

void EventLoop::waitForWork(int timeoutMs)
{
    pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {-1, 0, 0}};
    if (m_source && m_source->fd() >= 0)
        fds[1] = {m_source->fd(), short(POLLIN | (m_source->wantsWrite() ? POLLOUT : 0)), 0};
    const int count = fds[1].fd >= 0 ? 2 : 1;
    if (::poll(fds, nfds_t(count), timeoutMs) <= 0)
        return;
    if (fds[0].revents & POLLIN) {
        std::uint64_t wakes = 0;
        if (::read(m_wakeFd, &wakes, sizeof wakes) < 0 && errno != EAGAIN)
            KLOG_WARN << "cannot read the IM loop's wake-ups, errno:[" << errno << "]";
    }
    const short ready = count == 2 ? fds[1].revents : short(0);
    if (ready && m_source) {
        // An error or a hang-up is read: the read reports it.
        m_source->onReady((ready & (POLLIN | POLLERR | POLLHUP)) != 0, (ready & POLLOUT) != 0);
    }
}

} // namespace kelo::im
