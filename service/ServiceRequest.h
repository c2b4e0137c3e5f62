#pragma once

#include "platform/http/HttpTool.h"

#include <source_location>
#include <string>

// The kinds of request the client sends to the service, each with its URL, headers (in order), method and
// time-out, and the one way to send them. Hosts and the signing key come from the deployment settings.
namespace kelo::service {

// Client-API base + path and query (as the caller concatenates them); form headers; forced POST.
http::HttpRequest clientApiCall(const std::string &pathAndQuery, http::Completion completion,
                                long timeoutMs = 0);
// Client-API base + path and query; JSON headers; forced POST.
http::HttpRequest clientApiJsonCall(const std::string &pathAndQuery, http::Completion completion);
// Client-API base + "getConfig" with the body "ticket=" + ticket; no headers; POST; 10000 ms.
http::HttpRequest configurationCall(const std::string &ticket, http::Completion completion);
// Sign-on base + path with the signed form body of `params`; no headers; forced POST.
http::HttpRequest signOnCall(const std::string &path, const std::string &params, long timeoutMs,
                             http::Completion completion);
// A complete tracking URL; form headers; forced POST; the reply is not read.
http::HttpRequest trackingPost(const std::string &url);
// The version file at the address the service names; form and "Methord: get" headers; GET.
http::HttpRequest versionFileRequest(const std::string &url, http::Completion completion);

// Logs "url:[" URL "]" (debug) under the caller's name, starts the request on the process-wide HTTP tool
// and returns at once. Before the caller's completion runs (on the HTTP worker) the reply line
// "ret:[" … "] response_code:[" … "] reply:[" … "]" is logged (verbose) under the caller's name too.
// Both lines are redacted.
http::RequestId send(http::HttpRequest request,
                     std::source_location caller = std::source_location::current());
// Removes a started request: its completion is then never called. False when it has already completed.
bool cancel(http::RequestId id);

} // namespace kelo::service
