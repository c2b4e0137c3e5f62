/*
 * Builds the request strings for QR-code sign-on and turns the service's replies into outcome
 * values. A code request yields a ticket and a return URL. The picture URL is that return URL
 * followed by a signed query. Polls then report states by status number, and any unreadable reply
 * falls back to the outcome's default kind.
 */
#include "login/QrCodeLogic.h"

#include "service/ServiceReply.h"
#include "service/Signing.h"

namespace kelo::login {

std::string codeRequestParams(std::int64_t msSinceEpoch)
{
    // For example, 42 gives "timestrap=42".
    return "timestrap=" + std::to_string(msSinceEpoch);
}

std::string pollParams(const std::string &codeTicket)
{
    // For example, the ticket "T1" gives "ticket=T1&source=pc".
    return "ticket=" + codeTicket + "&source=pc";
}

std::string codePictureUrl(const std::string &returnUrl, const std::string &codeTicket, const std::string &signingKey)
{
    // Only the query is passed through signFormBody; the return URL is prefixed unchanged.
    return returnUrl + "?" + signFormBody("tk=" + codeTicket + "&width=200", signingKey);
}

CodeOutcome routeCodeReply(const http::HttpReply &reply)
{
    CodeOutcome outcome;
    // A failed transfer or an unreadable body leaves the default kind, TransportFailure.
    const std::optional<SignOnReply> parsed = reply.succeeded() ? readSignOnReply(reply.body) : std::nullopt;
    if (!parsed)
        return outcome;
    // Any parsed status other than 200 counts as a refusal and carries the service's message.
    if (parsed->status == 200) {
        outcome.kind = CodeOutcome::Kind::Code;
        outcome.ticket = parsed->ticket;
        outcome.returnUrl = parsed->returnUrl;
    } else {
        outcome.kind = CodeOutcome::Kind::Refused;
        outcome.message = QString::fromStdString(parsed->message);
    }
    return outcome;
}

PollOutcome routePollReply(const http::HttpReply &reply)
{
    PollOutcome outcome;
    // A failed transfer, an unreadable body or an unlisted status (such as 100) all stay at
    // Nothing.
    const std::optional<SignOnReply> parsed = reply.succeeded() ? readSignOnReply(reply.body) : std::nullopt;
    if (!parsed)
        return outcome;
    switch (parsed->status) {
    case 200:
        outcome.kind = PollOutcome::Kind::Confirmed;
        outcome.record = {parsed->ticket, parsed->imAccount, parsed->imAppKey, parsed->imToken};
        break;
    case 666:
        outcome.kind = PollOutcome::Kind::Scanned;
        // For status 666, the message field carries the picture URL.
        outcome.avatarUrl = parsed->message;
        break;
    case 508:
        outcome.kind = PollOutcome::Kind::Expired;
        break;
    case 601:
        outcome.kind = PollOutcome::Kind::Cancelled;
        break;
    default:
        break;
    }
    return outcome;
}

} // namespace kelo::login
