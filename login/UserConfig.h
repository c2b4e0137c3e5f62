#pragma once

#include "platform/http/HttpRequest.h"
#include "service/UserModel.h"

#include <QString>

namespace kelo::login {

// The configuration reply as the login window acts on it.
struct ConfigOutcome
{
    enum class Kind {
        SignedIn, // `user` is the new session record
        TicketExpired, // 206: the saved ticket is no longer valid
        Failed, // any other code, an unreadable reply or a transport failure
    };
    Kind kind = Kind::Failed;
    UserModel user;
};

// Reads "getConfig"'s reply into the user record: the ticket it was called with, the auto-login choice,
// the nick ("青禾学员" when empty), the domains of "config" when it is an object, and the replay domain.
ConfigOutcome readUserConfig(const http::HttpReply &reply, const std::string &ticket, bool autoLogin,
                             const std::string &replayDomain);

// What the account page says when the configuration call did not sign in: the saved password has expired,
// or the connection failed. Empty for a signed-in outcome.
QString failureText(ConfigOutcome::Kind kind);

// The record's fields at verbose level (the ticket masked).
void logUserConfig(const UserModel &user);

} // namespace kelo::login
