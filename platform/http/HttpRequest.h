#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kelo::http {

// What a finished request reports, exactly once, on the HTTP worker thread.
struct HttpReply
{
    bool ret = false; // the transfer completed
    long status = 0; // the HTTP status, 0 when none arrived
    std::string body; // the response body as received (UTF-8 for the service's replies)

    // The only outcome the service layer treats as an answer: anything else is a transport failure.
    bool succeeded() const { return ret && status == 200 && !body.empty(); }
};

using Completion = std::function<void(const HttpReply &reply)>;
// Bytes received so far and the expected total (0 while unknown).
using Progress = std::function<void(std::int64_t received, std::int64_t total)>;

// One request as the caller describes it. Sent as GET when the body is empty and POST is not forced,
// as POST otherwise. Headers go out in the order they were added.
struct HttpRequest
{
    std::string url;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    long timeoutMs = 0; // 0: the tool's default
    bool forcePost = false;
    Completion completion;
    Progress progress; // set only when the caller wants progress

    HttpRequest() = default;
    HttpRequest(std::string url, std::string body, Completion completion)
        : url(std::move(url))
        , body(std::move(body))
        , completion(std::move(completion))
    {
    }

    HttpRequest &addHeader(std::string name, std::string value)
    {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    bool isPost() const { return forcePost || !body.empty(); }
};

} // namespace kelo::http
