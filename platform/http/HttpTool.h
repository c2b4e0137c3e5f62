#pragma once

#include "platform/http/HttpRequest.h"

#include <cstdint>
#include <memory>

namespace kelo::http {

using RequestId = std::uint64_t; // 0 is never a started request

// The asynchronous HTTP tool: one worker thread drives every request on one libcurl multi handle (with a
// DNS cache shared by all transfers). Requests may be started and cancelled from any thread; the call returns
// at once. Each started request's completion runs exactly once, on the worker thread, unless the request was
// cancelled first. Only http and https are allowed, for the request and for redirects; TLS is verified.
class HttpTool
{
public:
    static constexpr long kDefaultTimeoutMs = 30000;

    HttpTool();
    // Ends the worker: requests still running complete with ret false.
    ~HttpTool();
    HttpTool(const HttpTool &) = delete;
    HttpTool &operator=(const HttpTool &) = delete;

    // The process-wide tool the service layer uses.
    static HttpTool &instance();

    // For tests: requests started from now on wait at most `ms` milliseconds, whatever time-out they ask
    // for (0 lifts the cap).
    static void capTimeouts(long ms);

    RequestId start(HttpRequest request);
    // True when the request was removed before its completion began: the completion then never runs.
    // False when it has completed, is completing, or was never started.
    bool cancel(RequestId id);

private:
    class Worker;
    std::unique_ptr<Worker> m_worker;
};

} // namespace kelo::http
