#pragma once

#include "platform/im/ImTypes.h"

#include <optional>
#include <string>

// The wire forms of the IM layer's records: one JSON object per message, name cards, team records, session
// markers and service commands. Reading follows the lenient rule and never throws.
namespace kelo::im::codec {

std::string encodeMessage(const ImMessage &msg); // local fields (status, local path, local extension) stay home
std::optional<ImMessage> decodeMessage(const std::string &payload);

std::string encodeNameCard(const NameCard &card);
std::optional<NameCard> decodeNameCard(const std::string &payload);

struct TeamRecord
{
    TeamInfo info;
    std::vector<TeamMemberInfo> members;
};
std::optional<TeamRecord> decodeTeamRecord(const std::string &payload);
std::vector<std::string> decodeTeamList(const std::string &payload);

struct SessionMarker
{
    std::string instance; // the installation (the client id's suffix)
    std::string session;  // this sign-in of this process
    int clientType = kClientTypePc;
};
std::string encodeSessionMarker(const SessionMarker &marker);
std::optional<SessionMarker> decodeSessionMarker(const std::string &payload);

// A command of the service channel.
struct ServiceCommand
{
    enum class Kind { Unknown, Message, TeamEvent, Kick };
    Kind kind = Kind::Unknown;
    std::string id;    // TeamEvent: the id of the notification it records (a second copy is dropped)
    ImMessage msg;     // Message
    TeamEvent event;   // TeamEvent
    int kickReason = 0;
};
ServiceCommand decodeServiceCommand(const std::string &payload);

// The team notification message (type 5) that records a team event in the team's conversation.
ImMessage notificationFor(const TeamEvent &event, std::int64_t timeMs, const std::string &clientMsgId);

} // namespace kelo::im::codec
