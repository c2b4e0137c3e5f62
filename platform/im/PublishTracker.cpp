/*
 * Each tracked packet id keeps a handler and a timeout timer; the acknowledgement or the timer,
 * whichever comes first, erases the entry and runs the handler.
 */
#include "platform/im/PublishTracker.h"

namespace kelo::im {

void PublishTracker::track(int mid, std::chrono::milliseconds timeout, Handler handler)
{
    const EventLoop::TimerId timer = m_loop.postDelayed(timeout, [this, mid] { acknowledge(mid, kNoAnswer); });
    m_pending[mid] = Pending {std::move(handler), timer};
}

bool PublishTracker::acknowledge(int mid, int reason)
{
    auto found = m_pending.find(mid);
    if (found == m_pending.end())
        return false;
    // The entry is gone before the handler runs, so a handler that tracks or acknowledges the same
    // id works on a map without it.
    Pending pending = std::move(found->second);
    m_pending.erase(found);
    if (reason != kNoAnswer)
        m_loop.cancel(pending.timer);
    pending.handler(reason);
    return true;
}

void PublishTracker::failAll()
{
    std::map<int, Pending> pending;
    // Swapped out first, so ids a handler tracks during the loop land in the emptied map and are
    // not failed.
    pending.swap(m_pending);
    for (auto &[mid, p] : pending) {
        m_loop.cancel(p.timer);
        p.handler(kNoAnswer);
    }
}

} // namespace kelo::im
