/*
 * Builds each kind of service request from the deployment settings and sends it through the
 * process-wide HTTP tool. forcedPost and formPost are the shared bases: a forced POST with a
 * time-out, and the same with form headers added in order. send wraps the caller's completion so
 * that both the URL line and the reply line are logged under the caller's source location rather
 * than this file's.
 */
#include "service/ServiceRequest.h"

#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "service/Signing.h"

#include <utility>

namespace kelo::service {

namespace {

constexpr long kConfigurationTimeoutMs = 10000;

// The body is left empty; forcePost still makes the request a POST.
http::HttpRequest forcedPost(std::string url, http::Completion completion, long timeoutMs)
{
    http::HttpRequest request(std::move(url), {}, std::move(completion));
    request.forcePost = true;
    request.timeoutMs = timeoutMs;
    return request;
}

http::HttpRequest formPost(std::string url, http::Completion completion, long timeoutMs)
{
    http::HttpRequest request = forcedPost(std::move(url), std::move(completion), timeoutMs);
    request.addHeader("Content-Type", "application/x-www-form-urlencoded").addHeader("charset", "utf-8");
    return request;
}

// A line under the caller's class and method, as if the caller had written it.
template<typename... Parts>
void logAs(log::Severity severity, const std::source_location &caller, const Parts &...parts)
{
    // Checking the severity first skips building the line and formatting the parts when the line
    // would be dropped.
    if (!log::enabled(severity))
        return;
    // The fold streams every part in order into the line, e.g. "url:[", the URL, "]".
    log::LineBuilder line(severity, caller.function_name(), int(caller.line()));
    (line << ... << parts);
}

} // namespace

http::HttpRequest clientApiCall(const std::string &pathAndQuery, http::Completion completion, long timeoutMs)
{
    return formPost(DeploySettings::current().clientApiBase() + pathAndQuery, std::move(completion),
                    timeoutMs);
}

http::HttpRequest clientApiJsonCall(const std::string &pathAndQuery, http::Completion completion)
{
    http::HttpRequest request
        = forcedPost(DeploySettings::current().clientApiBase() + pathAndQuery, std::move(completion), 0);
    request.addHeader("Content-Type", "application/json").addHeader("charset", "utf-8");
    return request;
}

http::HttpRequest configurationCall(const std::string &ticket, http::Completion completion)
{
    http::HttpRequest request(DeploySettings::current().clientApiBase() + "getConfig", "ticket=" + ticket,
                              std::move(completion));
    request.timeoutMs = kConfigurationTimeoutMs;
    return request;
}

http::HttpRequest signOnCall(const std::string &path, const std::string &params, long timeoutMs,
                             http::Completion completion)
{
    // One copy of the settings, so the base address and the signing key come from the same
    // snapshot.
    const DeploySettings settings = DeploySettings::current();
    http::HttpRequest request = forcedPost(settings.signOnBase() + path, std::move(completion), timeoutMs);
    request.body = signFormBody(params, settings.signingKey());
    return request;
}

http::HttpRequest trackingPost(const std::string &url)
{
    // No completion: send only logs the reply.
    return formPost(url, {}, 0);
}

http::HttpRequest versionFileRequest(const std::string &url, http::Completion completion)
{
    http::HttpRequest request(url, {}, std::move(completion));
    request.addHeader("Content-Type", "application/x-www-form-urlencoded")
        .addHeader("Methord", "get")
        .addHeader("charset", "utf-8");
    return request;
}

http::RequestId send(http::HttpRequest request, std::source_location caller)
{
    logAs(log::Severity::Debug, caller, "url:[", request.url, "]");
    // caller is captured by value, so the reply line still names the sender after send has
    // returned.
    request.completion = [caller, completion = std::move(request.completion)](const http::HttpReply &reply) {
        logAs(log::Severity::Verbose, caller, "ret:[", reply.ret, "] response_code:[", reply.status,
              "] reply:[", reply.body, "]");
        // A request may carry no completion, as trackingPost's does.
        if (completion)
            completion(reply);
    };
    return http::HttpTool::instance().start(std::move(request));
}

bool cancel(http::RequestId id)
{
    return http::HttpTool::instance().cancel(id);
}

} // namespace kelo::service
