#pragma once

#include "platform/im/ImTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The chat's decisions about texts, without widgets: name cards, notification lines, file icons, stickers,
// mentions and the service's team and announcement replies.
namespace kelo::chat {

// The HTML of a chat or announcement text: everything escaped; "[tag]" shown as its emoticon picture when
// `pictureOf` names an existing one (otherwise as typed); http, https and "www." addresses as links (a "www."
// address opens as http). Nothing else of the text becomes markup (no tags, no other schemes).
QString richTextOf(const QString &text, const std::function<QString(const QString &tag)> &pictureOf = {},
                   int emoticonHeight = 24);

// A name card's name: "显示名:类型" gives both; a name without ':' is only the display name.
struct CardName
{
    QString display;
    QString type; // empty when the name has no ':'
};
CardName splitCardName(const std::string &name);

// A butler's QQ number from a name card's expand data (an object, or a text holding one, with a string "qq").
std::string qqOfExpand(const std::string &expand);

// The line of a team notification (message type 5): whose event it is and what happened.
struct NotificationLine
{
    std::string subject; // the member's account; empty when the notification names none
    QString text;
};
NotificationLine notificationLine(const std::string &attach);
// "名字 text", or only the text without a subject. Plain text: the caller shows it as such.
QString notificationDisplay(const QString &subjectName, const QString &text);

// The skin picture of a file message by its extension (with its leading dot, compared exactly).
QString fileIconFor(const std::string &extension);

// A file attachment's display name + extension and size.
struct FileAttach
{
    QString name;
    std::int64_t size = 0;
    std::string ext;
};
FileAttach fileAttach(const std::string &attach);

// A sticker attachment: type 3 with a data object. Names that could leave the sticker folder are refused.
struct Sticker
{
    QString catalog;
    QString chartlet;
};
std::optional<Sticker> stickerOf(const std::string &attach);
std::string stickerJson(const QString &catalog, const QString &chartlet);

// Whether the message's server extension mentions `account` in its "atIds".
bool mentions(const std::string &serverExt, const std::string &account);
// Whether the local extension says the mention was seen ({"status":"IsRead"}).
bool mentionSeen(const std::string &localExt);
std::string mentionSeenExt();

// A voice attachment's duration in whole seconds (its "dur" in ms, rounded half up: 2499 → 2, 2500 → 3).
int voiceSeconds(const std::string &attach);
// The duration as a bubble shows it: seconds and a double quote (3").
QString voiceDurationText(const std::string &attach);

// The compact text of a message in lists (history search, unread pop-up).
QString summaryOf(const im::ImMessage &msg);

// ---- the service ----

// class/getTeamInfo: "class/getTeamInfo?userId=<id>&classIds=[\"a\",\"b\"]" (the array not URL-encoded).
std::string teamInfoPath(const std::string &userId, const std::vector<std::string> &teamIds);
struct TeamParams
{
    std::string teamId;
    std::string classNo;
    std::string classTypeName;
    int classOpen = 0;
};
// The reply's result.yxTeamParams; nothing for a failed reply.
std::optional<std::vector<TeamParams>> readTeamParams(const std::string &body);

// class/getTeamAnnounce for one page.
std::string announcePath(const std::string &userId, const std::string &teamId, int pageNo, int pageSize);
struct Announcement
{
    std::string id;
    std::string teamId;
    QString text;
    QString sender;
    QString date; // "Y-M-D" without leading zeros, or empty
    std::string posterId;
};
// success must be the text "200", result.classAnnouncements an array; anything else is an empty page.
std::vector<Announcement> readAnnouncements(const std::string &body);
// "2026-03-05 10:00:00" → "2026-3-5"; fewer than three numbers → empty.
QString announcementDate(const std::string &sendertime);

// The team's server-side custom data as the chat window reads it.
struct TeamCustom
{
    QString className;
    std::string linkAddress;
    std::string picUrl;
};
TeamCustom readTeamCustom(const std::string &custom);

} // namespace kelo::chat
