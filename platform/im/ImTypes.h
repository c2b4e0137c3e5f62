#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The records and result codes of the IM layer. Texts are UTF-8.
namespace kelo::im {

// Result codes.
enum ResCode : int {
    kResSuccess = 200,
    kResRefused = 302,      // sign-in refused: bad or unauthorised credentials
    kResForbidden = 403,    // sign-in failed for any other reason
    kResTimeout = 408,      // no acknowledgement in time
    kResNotFound = 404,     // no such team
    kResBadParam = 414,     // a record the layer cannot send or store
    kResServerError = 500,  // the broker refused with another reason
    kResMuted = 802,        // the sender may not speak in the team
    kResLocalError = 1000,  // not signed in, no database, a file that cannot be read or written
    kResCancelled = 1001,   // stopped by the caller
    kResNoDevice = 1002,    // voice: no capture or playback device
};

enum class SessionType : int { P2P = 0, Team = 1 };

// Message types.
enum MsgType : int {
    kMsgText = 0,
    kMsgImage = 1,
    kMsgAudio = 2,
    kMsgVideo = 3,
    kMsgLocation = 4,
    kMsgNotification = 5,
    kMsgFile = 6,
    kMsgTips = 10,
    kMsgCustom = 100,
};

// Message status in the log.
enum MsgStatus : int {
    kMsgStatusUnread = 1,
    kMsgStatusRead = 2,
    kMsgStatusDeleted = 3,
    kMsgStatusSending = 4,
    kMsgStatusSendFailed = 5,
    kMsgStatusSent = 6,
};
constexpr int kMsgSubStatusPlayed = 21;

constexpr int kClientTypePc = 4; // our client type; 0..2 are phones

// Login steps reported with the sign-in result.
enum LoginStep : int { kStepLinking = 0, kStepLink = 1, kStepLogining = 2, kStepLogin = 3 };

// Kick-out reasons.
constexpr int kKickReasonSameType = 1; // the account signed in on another device of the same type
constexpr int kKickReasonByService = 2;

// Data-sync types.
constexpr int kSyncTeamInfo = 3;
constexpr int kSyncTeamUserList = 1000;

// Team notification ids (also the ids of type-5 messages).
enum TeamNotificationId : int {
    kTeamInvite = 0,
    kTeamKick = 1,
    kTeamLeave = 2,
    kTeamUpdate = 3,
    kTeamDismiss = 4,
    kTeamAccept = 5,
    kTeamTransfer = 6,
    kTeamAddManager = 7,
    kTeamRemoveManager = 8,
    kTeamMemberCard = 9,
    kTeamMute = 10,
    kTeamSyncMembers = 2007, // local: a team's members were fetched again
};

enum TeamMemberType : int { kTeamMemberNormal = 0, kTeamMemberCreator = 1, kTeamMemberManager = 2 };

struct ImMessage
{
    std::string clientMsgId;
    SessionType sessionType = SessionType::P2P;
    std::string sessionId;  // the conversation: the team id, or the peer's account
    std::string sender;     // for received messages the account of the topic, never the payload's
    std::string receiver;   // the team id or the peer's account
    std::int64_t time = 0;  // ms since 1970
    int type = kMsgText;
    std::string content;
    std::string attach;     // JSON text
    std::string serverExt;  // JSON text
    std::string localExt;   // JSON text, never sent
    std::string pushPayload;
    bool forcePush = false;
    std::vector<std::string> forcePushList;
    std::string forcePushContent;
    std::string localPath;  // the local file of a picture, voice or file message
    int status = kMsgStatusSending;
    int subStatus = 0;
    int senderClientType = kClientTypePc;
    bool fromService = false; // arrived on the user's service channel
};

struct LoginResult
{
    int code = 0;
    int step = kStepLinking;
    bool relogin = false; // an automatic reconnection
};

struct KickoutInfo
{
    int clientType = kClientTypePc;
    int reason = kKickReasonSameType;
};

struct SendAck
{
    int code = 0;
    std::string sessionId;
    std::string clientMsgId;
};

struct TeamInfo
{
    std::string id;
    std::string name;
    std::string intro;
    std::string custom; // server-side custom data, JSON text
    int memberCount = 0;
};

struct TeamMemberInfo
{
    std::string teamId;
    std::string account;
    int type = kTeamMemberNormal;
    bool muted = false;
};

struct TeamEvent
{
    int code = kResSuccess;
    int notificationId = 0;
    std::string teamId;
    std::vector<std::string> ids;
    std::int64_t time = 0; // ms since 1970 when it happened; 0: unknown (the time it arrived is taken)
    std::string data;      // the service's details, a JSON object's text: "team_info", "mute", "name_cards", …
};

// Unread messages of one conversation.
struct UnreadCount
{
    std::string sessionId;
    SessionType sessionType = SessionType::P2P;
    int count = 0;
};

struct NameCard
{
    std::string account;
    std::string name;
    std::string icon;
    std::string sign;
    std::string expand; // JSON text
    int gender = 0;
    std::string birth;
    std::string mobile;
    std::string email;
};

using LoginCallback = std::function<void(const LoginResult &)>;
using LogoutCallback = std::function<void(int code)>;
using KickoutCallback = std::function<void(const KickoutInfo &)>;
using DisconnectCallback = std::function<void()>;
using ReceiveCallback = std::function<void(const ImMessage &)>;
using ReceiveBatchCallback = std::function<void(const std::vector<ImMessage> &)>;
using AckCallback = std::function<void(const SendAck &)>;
using ProgressCallback = std::function<void(std::int64_t done, std::int64_t total)>;
using DataSyncCallback = std::function<void(int syncType, int status)>;
using TeamEventCallback = std::function<void(const TeamEvent &)>;
using AllTeamsCallback = std::function<void(int count, const std::vector<TeamInfo> &)>;
using TeamMembersCallback = std::function<void(int code, const std::string &teamId, const std::vector<TeamMemberInfo> &)>;
using TeamInfoCallback = std::function<void(int code, const TeamInfo &)>;
using NameCardsCallback = std::function<void(const std::vector<NameCard> &)>;
using CodeCallback = std::function<void(int code)>;
using UnreadCountsCallback = std::function<void(const std::vector<UnreadCount> &)>;
using MsgPageCallback = std::function<void(int code, const std::string &sessionId, SessionType type,
                                           const std::vector<ImMessage> &newestFirst)>;
using DownloadCallback = std::function<void(int code, const std::string &path)>;
using MediaReadyCallback = std::function<void(int code, const std::string &clientMsgId, const std::string &path)>;

} // namespace kelo::im
