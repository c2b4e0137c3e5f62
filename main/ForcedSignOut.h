#pragma once

#include <QString>

#include <optional>
#include <string>

namespace kelo {

// The service's forced sign-out command, carried as the URL-encoded text of a message on the user's service
// topic: {"res": "logout" | "uppwd", "msg": URL-encoded text, "logoutTicket": the ticket it ends}.
struct ForcedSignOut
{
    QString message; // decoded "msg", for the user (plain text)
};

// The command in a message's content when it ends the session of `currentTicket`; nothing for any other
// text, another command, or a ticket of an earlier sign-in. An empty current ticket matches nothing.
std::optional<ForcedSignOut> readForcedSignOut(const std::string &content, const std::string &currentTicket);

} // namespace kelo
