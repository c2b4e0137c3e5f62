#pragma once

#include "platform/im/EventLoop.h"

#include <chrono>
#include <functional>
#include <map>

namespace kelo::im {

// The acknowledgements the layer waits for (PUBACK, SUBACK, UNSUBACK), keyed by packet id: each handler runs
// once on the IM thread, with the reason code, or with -1 when no answer came in time. Not thread-safe: the
// IM thread only.
class PublishTracker
{
public:
    using Handler = std::function<void(int reason)>;
    static constexpr int kNoAnswer = -1;

    explicit PublishTracker(EventLoop &loop)
        : m_loop(loop)
    {
    }
    ~PublishTracker() = default; // the owner stops the loop first

    void track(int mid, std::chrono::milliseconds timeout, Handler handler);
    // False when nothing waited for this id (it timed out earlier, or was not ours).
    bool acknowledge(int mid, int reason);
    void failAll(); // every handler runs with kNoAnswer (the connection is gone)

private:
    struct Pending
    {
        Handler handler;
        EventLoop::TimerId timer = 0;
    };
    EventLoop &m_loop;
    std::map<int, Pending> m_pending;
};

} // namespace kelo::im
