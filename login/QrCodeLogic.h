#pragma once

#include "login/SignOnSteps.h"
#include "platform/http/HttpRequest.h"

#include <cstdint>
#include <string>

namespace kelo::login {

// The code request's parameters: "timestrap=" and the time in milliseconds since 1970 (UTC), in decimal.
std::string codeRequestParams(std::int64_t msSinceEpoch);
// The poll's parameters for a code ticket.
std::string pollParams(const std::string &codeTicket);
// Where the code's picture is: "returnUrl" + "?" + the signed form of "tk=<ticket>&width=200".
std::string codePictureUrl(const std::string &returnUrl, const std::string &codeTicket, const std::string &signingKey);

// What a code request's reply means.
struct CodeOutcome
{
    enum class Kind { Code, Refused, TransportFailure };
    Kind kind = Kind::TransportFailure;
    std::string ticket; // Code
    std::string returnUrl; // Code
    QString message; // Refused: the service's text
};
CodeOutcome routeCodeReply(const http::HttpReply &reply);

// What a poll's reply means.
struct PollOutcome
{
    enum class Kind {
        Nothing, // a failed transfer, "100" (waiting) or a status the client does not know
        Confirmed, // 200: `record` signs in
        Scanned, // 666: `avatarUrl` is the scanner's picture
        Expired, // 508: a new code is needed
        Cancelled, // 601
    };
    Kind kind = Kind::Nothing;
    SignInRecord record;
    std::string avatarUrl;
};
PollOutcome routePollReply(const http::HttpReply &reply);

} // namespace kelo::login
