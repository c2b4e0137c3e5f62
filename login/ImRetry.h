#pragma once

#include <algorithm>
#include <chrono>

namespace kelo::login {

// The pause before the next IM sign-in after the service refused the credentials: 5 s, doubling, at most
// 5 minutes; a successful sign-in starts over.
class ImRetry
{
public:
    static constexpr std::chrono::seconds first {5};
    static constexpr std::chrono::seconds longest {300};

    std::chrono::seconds next()
    {
        const std::chrono::seconds delay = m_next;
        m_next = std::min(m_next * 2, longest);
        return delay;
    }
    void reset() { m_next = first; }

private:
    std::chrono::seconds m_next = first;
};

} // namespace kelo::login
