/*
 * Converts the IM records to and from their JSON wire text. Encoders build a Json::Value object
 * and write it; decoders parse an object with the json helpers, fill a default record field by
 * field and return nullopt when parsing fails or a required id is empty. decodeServiceCommand
 * sorts a service-channel payload by its kind, reusing decodeMessage for nested messages, and
 * notificationFor wraps a team event into a type-5 team message whose attach carries the
 * notification id and details.
 */
#include "platform/im/MessageCodec.h"

#include "platform/base/Json.h"

#include <json/value.h>

namespace kelo::im::codec {

namespace {

Json::Value stringArray(const std::vector<std::string> &items)
{
    Json::Value array(Json::arrayValue);
    for (const std::string &item : items)
        array.append(item);
    return array;
}

// Non-arrays give an empty list and non-string items are skipped, so ["a", 3, "b"] yields a and b.
std::vector<std::string> texts(const Json::Value &array)
{
    std::vector<std::string> out;
    if (!array.isArray())
        return out;
    for (const Json::Value &item : array) {
        if (item.isString())
            out.push_back(item.asString());
    }
    return out;
}

} // namespace

std::string encodeMessage(const ImMessage &msg)
{
    Json::Value root(Json::objectValue);
    root["msgId"] = msg.clientMsgId;
    root["sessionType"] = int(msg.sessionType);
    root["from"] = msg.sender;
    root["to"] = msg.receiver;
    root["time"] = Json::Int64(msg.time);
    root["type"] = msg.type;
    root["content"] = msg.content;
    root["clientType"] = msg.senderClientType;
    // Optional fields are written only when non-empty, and the three force-push fields only when
    // forcePush is set; sessionId, status, subStatus, localPath, localExt and fromService are
    // never written.
    if (!msg.attach.empty())
        root["attach"] = msg.attach;
    if (!msg.serverExt.empty())
        root["serverExt"] = msg.serverExt;
    if (!msg.pushPayload.empty())
        root["pushPayload"] = msg.pushPayload;
    if (msg.forcePush) {
        root["forcePush"] = true;
        root["forcePushList"] = stringArray(msg.forcePushList);
        root["forcePushContent"] = msg.forcePushContent;
    }
    return json::write(root);
}

std::optional<ImMessage> decodeMessage(const std::string &payload)
{
    const auto root = json::parseObject(payload);
    if (!root)
        return std::nullopt;
    ImMessage msg;
    msg.clientMsgId = json::textOf(*root, "msgId");
    // Any sessionType other than 1, including a missing one, decodes as P2P.
    msg.sessionType = json::intOf(*root, "sessionType") == 1 ? SessionType::Team : SessionType::P2P;
    msg.sender = json::textOf(*root, "from");
    msg.receiver = json::textOf(*root, "to");
    msg.time = json::int64Of(*root, "time");
    msg.type = json::intOf(*root, "type");
    msg.content = json::textOf(*root, "content");
    msg.attach = json::textOf(*root, "attach");
    msg.serverExt = json::textOf(*root, "serverExt");
    msg.pushPayload = json::textOf(*root, "pushPayload");
    msg.forcePush = json::boolOf(*root, "forcePush");
    msg.forcePushList = texts(json::arrayOf(*root, "forcePushList"));
    msg.forcePushContent = json::textOf(*root, "forcePushContent");
    // Checked with has so that a payload without clientType counts as a PC sender rather than
    // taking intOf's value for a missing key.
    msg.senderClientType = json::has(*root, "clientType") ? json::intOf(*root, "clientType") : kClientTypePc;
    // Fields are read first; a payload without msgId is still rejected as a whole.
    if (msg.clientMsgId.empty())
        return std::nullopt;
    return msg;
}

std::string encodeNameCard(const NameCard &card)
{
    Json::Value root(Json::objectValue);
    root["account"] = card.account;
    root["name"] = card.name;
    root["icon"] = card.icon;
    root["sign"] = card.sign;
    root["expand"] = card.expand;
    root["gender"] = card.gender;
    root["birth"] = card.birth;
    root["mobile"] = card.mobile;
    root["email"] = card.email;
    return json::write(root);
}

std::optional<NameCard> decodeNameCard(const std::string &payload)
{
    const auto root = json::parseObject(payload);
    if (!root)
        return std::nullopt;
    NameCard card;
    card.account = json::textOf(*root, "account");
    card.name = json::textOf(*root, "name");
    card.icon = json::textOf(*root, "icon");
    card.sign = json::textOf(*root, "sign");
    // The expansion is JSON text; a service that sends it as an object gets it written back as text.
    const Json::Value &expand = json::member(*root, "expand");
    // Example: an expand object or array becomes its written JSON text, while a string or number
    // goes through toText.
    card.expand = expand.isObject() || expand.isArray() ? json::write(expand) : json::toText(expand);
    card.gender = json::intOf(*root, "gender");
    card.birth = json::textOf(*root, "birth");
    card.mobile = json::textOf(*root, "mobile");
    card.email = json::textOf(*root, "email");
    // Only an unparseable payload fails; a card without an account is still returned.
    return card;
}

std::optional<TeamRecord> decodeTeamRecord(const std::string &payload)
{
    const auto root = json::parseObject(payload);
    if (!root)
        return std::nullopt;
    TeamRecord record;
    record.info.id = json::textOf(*root, "id");
    record.info.name = json::textOf(*root, "name");
    record.info.intro = json::textOf(*root, "intro");
    record.info.custom = json::textOf(*root, "custom");
    for (const Json::Value &m : json::arrayOf(*root, "members")) {
        // Every member takes the team id of the record, not one of its own.
        TeamMemberInfo member {record.info.id, json::textOf(m, "account"), json::intOf(m, "type"),
                               json::boolOf(m, "muted")};
        if (!member.account.empty())
            record.members.push_back(member);
    }
    // memberCount counts the members kept, so {"account":"a"}, {"account":""} and an entry with no
    // account give 1, whatever size the service claims.
    record.info.memberCount = int(record.members.size());
    if (record.info.id.empty())
        return std::nullopt;
    return record;
}

std::vector<std::string> decodeTeamList(const std::string &payload)
{
    const auto root = json::parseObject(payload);
    // An unparseable payload and an empty list both give an empty vector.
    return root ? texts(json::arrayOf(*root, "teams")) : std::vector<std::string> {};
}

std::string encodeSessionMarker(const SessionMarker &marker)
{
    Json::Value root(Json::objectValue);
    root["instance"] = marker.instance;
    root["session"] = marker.session;
    root["clientType"] = marker.clientType;
    return json::write(root);
}

std::optional<SessionMarker> decodeSessionMarker(const std::string &payload)
{
    const auto root = json::parseObject(payload);
    // A marker without an instance is rejected; session and clientType may be empty or missing.
    if (!root || json::textOf(*root, "instance").empty())
        return std::nullopt;
    return SessionMarker {json::textOf(*root, "instance"), json::textOf(*root, "session"),
                          json::intOf(*root, "clientType")};
}

ServiceCommand decodeServiceCommand(const std::string &payload)
{
    ServiceCommand command;
    const auto root = json::parseObject(payload);
    // Unparseable payloads and unknown kinds stay Kind::Unknown with default fields.
    if (!root)
        return command;
    const std::string kind = json::textOf(*root, "kind");
    if (kind == "msg") {
        // The nested object is written back to text and decoded like a top-level message; if that
        // fails, for instance for want of a msgId, the kind stays Unknown.
        if (auto msg = decodeMessage(json::write(json::objectOf(*root, "msg")))) {
            command.kind = ServiceCommand::Kind::Message;
            command.msg = *msg;
        }
    } else if (kind == "team_event") {
        command.kind = ServiceCommand::Kind::TeamEvent;
        command.id = json::textOf(*root, "msgId");
        command.event.notificationId = json::intOf(*root, "id");
        command.event.teamId = json::textOf(*root, "tid");
        command.event.ids = texts(json::arrayOf(*root, "ids"));
        command.event.time = json::int64Of(*root, "time");
        const Json::Value &data = json::member(*root, "data");
        // Details that are not an object are dropped, leaving data empty.
        if (data.isObject())
            command.event.data = json::write(data);
    } else if (kind == "kick") {
        command.kind = ServiceCommand::Kind::Kick;
        command.kickReason = json::intOf(*root, "reason");
    }
    return command;
}

ImMessage notificationFor(const TeamEvent &event, std::int64_t timeMs, const std::string &clientMsgId)
{
    // The service's details as they came; the team and the accounts are the event's own.
    Json::Value data = json::parseObject(event.data).value_or(Json::Value(Json::objectValue));
    data["tid"] = event.teamId;
    data["ids"] = stringArray(event.ids);
    // Example: ids ["u1","u2"] with no id in the details adds id "u1"; an existing id is kept,
    // while tid and ids are always replaced by the event's.
    if (!event.ids.empty() && !json::has(data, "id"))
        data["id"] = event.ids.front();
    Json::Value attach(Json::objectValue);
    attach["id"] = event.notificationId;
    attach["data"] = data;

    ImMessage msg;
    msg.clientMsgId = clientMsgId;
    msg.sessionType = SessionType::Team;
    msg.sessionId = event.teamId;
    msg.receiver = event.teamId;
    // An unknown event time (0 or less) falls back to the caller's timeMs.
    msg.time = event.time > 0 ? event.time : timeMs;
    msg.type = kMsgNotification;
    msg.attach = json::write(attach);
    msg.status = kMsgStatusUnread;
    // sender stays empty; fromService marks the record as coming from the service channel.
    msg.fromService = true;
    return msg;
}

} // namespace kelo::im::codec
