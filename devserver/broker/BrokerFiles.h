#pragma once

#include "devserver/broker/Broker.h"

#include <map>
#include <set>
#include <string>

// The texts the broker runs on: its configuration, the password file, the ACL file, and the retained team
// records. Pure functions, so the rules can be read and tested without a broker.
namespace kelo::devserver::files {

bool isValidAccount(const std::string &account); // [A-Za-z0-9_.@-]+, not "." or ".."
bool isValidTeamId(const std::string &teamId);

// "<user>:$7$101$<salt>$<hash>": PBKDF2-HMAC-SHA512 with 101 iterations, the format Mosquitto 2 reads.
std::string passwordLine(const std::string &user, const std::string &password);
// Whether the password line was made for this password.
bool passwordMatches(const std::string &line, const std::string &password);
std::string randomSecret(); // 32 hex digits from the system's random source

struct ConfigValues
{
    std::string host;
    int port = 0;
    std::string stateDir; // ends in "/"
    std::string runAsUser;
};
std::string configText(const ConfigValues &values);

// Topic rules: the service may do everything under the prefix; every account reads its own "u/<me>/#",
// writes its session marker, writes the inboxes of others as itself and its own name card, reads every name
// card; each team member reads the team and, unless muted, publishes on the team's msg topic as itself.
// A revoked account is denied everything, also on the connection it may still hold.
std::string aclText(const std::string &prefix, const std::string &serviceAccount,
                    const std::map<std::string, TeamRecord> &teams, const std::set<std::string> &revoked = {});

std::string teamInfoJson(const TeamRecord &team);
std::string teamListJson(const std::string &account, const std::map<std::string, TeamRecord> &teams);

} // namespace kelo::devserver::files
