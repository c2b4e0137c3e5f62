/*
 * Pure helpers that turn chat data into display text and back. JSON attachments and extensions are
 * parsed through the platform json wrapper into small structs, message text becomes escaped HTML
 * with emoticon pictures and links, and service paths and replies for team info and announcements
 * are built and read. Parse failures give empty values or std::nullopt instead of errors, so
 * callers test for emptiness. The only kept state is the compiled URL pattern inside linked.
 */
#include "chat/model/ChatText.h"

#include "platform/base/Json.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace kelo::chat {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("kelo::chat", text); }

QString qs(const std::string &text) { return QString::fromStdString(text); }

std::string firstOf(const Json::Value &array)
{
    // An empty or non-array value gives an empty string, so a notification without ids has no
    // subject.
    return array.isArray() && !array.empty() ? json::toText(array[0]) : std::string();
}

// A name that stays inside its folder: no separators, no "." or "..", nothing empty, no control characters.
bool isPlainName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.size() > 100)
        return false;
    for (const QChar c : name) {
        // Code points below 0x20 are the control characters; anything else, spaces and inner dots
        // included, passes.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

// Escaped text with its http(s) addresses as links.
QString linked(const QString &text)
{
    static const QRegularExpression kUrl(
        QStringLiteral(R"((?i)\b(?:https?://|www\.)[^\s<>"'\x{3000}-\x{303f}\x{ff00}-\x{ffef}]+)"));
    QString out;
    int at = 0;
    for (auto it = kUrl.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Text between matches is escaped, and the address is escaped both in href and as visible
        // text, so a match cannot add markup.
        out += text.mid(at, m.capturedStart() - at).toHtmlEscaped();
        const QString url = m.captured();
        const QString target = url.startsWith(QLatin1String("www."), Qt::CaseInsensitive) ? QStringLiteral("http://") + url : url;
        out += QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), url.toHtmlEscaped());
        at = m.capturedEnd();
    }
    out += text.mid(at).toHtmlEscaped();
    return out;
}

} // namespace

QString richTextOf(const QString &text, const std::function<QString(const QString &tag)> &pictureOf,
                   int emoticonHeight)
{
    QString html;
    int at = 0;
    while (at < text.size()) {
        // Pairs each '[' with the first ']' after it; for "a[微笑]b", when pictureOf maps "[微笑]",
        // the output is "a<img …>b".
        const int open = text.indexOf(QLatin1Char('['), at);
        const int close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open);
        // With no closing bracket left, the rest is plain text, handled after the loop.
        if (close < 0)
            break;
        const QString tag = text.mid(open, close - open + 1);
        const QString picture = pictureOf ? pictureOf(tag) : QString();
        html += linked(text.mid(at, open - at));
        // An unknown tag emits only its '[' and resumes right after it, so in "[[微笑]" the second
        // '[' can still start a real tag.
        if (picture.isEmpty()) {
            html += linked(text.mid(open, 1));
            at = open + 1;
            continue;
        }
        html += QStringLiteral("<img src=\"%1\" height=\"%2\"/>").arg(picture.toHtmlEscaped()).arg(emoticonHeight);
        at = close + 1;
    }
    html += linked(text.mid(at));
    // Newlines become <br/> only after escaping and linking, so these tags stay markup.
    html.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return html;
}

CardName splitCardName(const std::string &name)
{
    const QString text = qs(name);
    // The display name ends at the first ':' and the type starts after the last one, so "甲:乙:丙"
    // gives "甲" and "丙"; a trailing ':' gives an empty type.
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {text, {}};
    return {text.left(colon), text.mid(text.lastIndexOf(QLatin1Char(':')) + 1)};
}

std::string qqOfExpand(const std::string &expand)
{
    // The expand data may be an object or a JSON string whose text is itself an object, so a
    // failed object parse retries by unwrapping the string.
    auto root = json::parseObject(expand);
    if (!root) {
        const auto text = json::parse(expand);
        if (text && text->isString())
            root = json::parseObject(text->asString());
    }
    if (!root)
        return {};
    const Json::Value &qq = json::member(*root, "qq");
    return qq.isString() ? qq.asString() : std::string();
}

NotificationLine notificationLine(const std::string &attach)
{
    const auto parsed = json::parseObject(attach);
    // An attachment without an "id" member gives an empty subject and text.
    if (!parsed || !json::has(*parsed, "id"))
        return {};
    const Json::Value &root = *parsed;
    const Json::Value &data = json::objectOf(root, "data");
    // Events on several members take the first of data.ids, events on one member take data.id;
    // both are read up front and each case picks one.
    const std::string ids = firstOf(json::arrayOf(data, "ids"));
    const std::string id = json::textOf(data, "id");
    switch (json::intOf(root, "id")) {
    case im::kTeamInvite:
        return {ids, tr("加入本群")};
    case im::kTeamKick:
        return {ids, tr("被移出本群")};
    case im::kTeamLeave:
        return {id, tr("离开群聊")};
    case im::kTeamUpdate:
        return {id, json::has(json::objectOf(data, "team_info"), "announcement") ? tr("新的公告,请查看")
                                                                                  : tr("更新了群信息")};
    case im::kTeamDismiss:
        return {id, tr("群已被解散")};
    case im::kTeamAccept:
        return {id, tr("进入群聊")};
    case im::kTeamTransfer:
        return {id, tr("群已被转让")};
    case im::kTeamAddManager:
        return {ids, tr("被任命管理员")};
    case im::kTeamRemoveManager:
        return {ids, tr("被取消管理员资格")};
    case im::kTeamMemberCard: {
        // The member card event takes the second card's accid; with fewer than two cards the
        // subject is empty.
        const Json::Value &cards = json::arrayOf(data, "name_cards");
        return {cards.size() > 1 ? json::textOf(cards[1], "accid") : std::string(), tr("进入群聊")};
    }
    case im::kTeamMute:
        return {id, json::intOf(data, "mute") == 1 ? tr("被禁言") : tr("被解除禁言")};
    // These numeric ids have no named constant; all four give the same line, keyed by data.id.
    case 101:
    case 102:
    case 3103:
    case 3104:
        return {id, tr("群电话")};
    default:
        // Unknown ids give an empty subject and text, which notificationDisplay turns into an
        // empty string.
        return {{}, {}};
    }
}

QString notificationDisplay(const QString &subjectName, const QString &text)
{
    return subjectName.isEmpty() ? text : subjectName + QLatin1Char(' ') + text;
}

QString fileIconFor(const std::string &extension)
{
    struct Icon
    {
        const char *extension;
        const char *picture;
    };
    static constexpr Icon kIcons[] = {
        {".pdf", "file_pdf.png"},    {".txt", "file_txt.png"},    {".mp3", "file_mp3.png"},
        {".wav", "file_mp3.png"},    {".jpg", "file_img.png"},    {".jepg", "file_img.png"},
        {".png", "file_img.png"},    {".bmp", "file_img.png"},    {".mp4", "file_video.png"},
        {".wmv", "file_video.png"},  {".doc", "file_word.png"},   {".docx", "file_word.png"},
        {".xls", "file_excel.png"},  {".xlsx", "file_excel.png"}, {".ppt", "file_ppt.png"},
        {".pptx", "file_ppt.png"},   {".psd", "file_psd.png"},    {".ai", "file_ai.png"},
        {".rar", "file_default.png"}, {".zip", "file_default.png"},
    };
    // A linear scan with exact, case-sensitive comparison, so ".PDF" falls through to the default
    // picture.
    for (const Icon &icon : kIcons) {
        if (extension == icon.extension)
            return QString::fromLatin1(icon.picture);
    }
    return QStringLiteral("file_unknow.png");
}

FileAttach fileAttach(const std::string &attach)
{
    const Json::Value root = json::parseObject(attach).value_or(Json::Value(Json::objectValue));
    const std::string ext = json::textOf(root, "ext");
    // The shown name is name followed by ext, so "a" and ".pdf" give "a.pdf".
    return {qs(json::textOf(root, "name") + ext), json::int64Of(root, "size"), ext};
}

std::optional<Sticker> stickerOf(const std::string &attach)
{
    const auto root = json::parseObject(attach);
    // Only type 3 with an object "data" counts, the same shape stickerJson writes.
    if (!root || json::intOf(*root, "type") != 3 || !json::member(*root, "data").isObject())
        return std::nullopt;
    const Json::Value &data = json::member(*root, "data");
    Sticker sticker {qs(json::textOf(data, "catalog")), qs(json::textOf(data, "chartlet"))};
    // A catalog such as ".." or a chartlet holding '/' makes the whole sticker unreadable rather
    // than trimmed.
    if (!isPlainName(sticker.catalog) || !isPlainName(sticker.chartlet))
        return std::nullopt;
    return sticker;
}

std::string stickerJson(const QString &catalog, const QString &chartlet)
{
    Json::Value root(Json::objectValue);
    root["type"] = 3;
    root["data"]["catalog"] = catalog.toStdString();
    root["data"]["chartlet"] = chartlet.toStdString();
    return json::write(root);
}

bool mentions(const std::string &serverExt, const std::string &account)
{
    const auto root = json::parseObject(serverExt);
    if (!root || account.empty())
        return false;
    for (const Json::Value &at : json::arrayOf(*root, "atIds")) {
        if (at.isObject() && json::textOf(at, "accid") == account)
            return true;
    }
    return false;
}

bool mentionSeen(const std::string &localExt)
{
    const auto root = json::parseObject(localExt);
    return root && json::textOf(*root, "status") == "IsRead";
}

std::string mentionSeenExt() { return R"({"status":"IsRead"})"; }

int voiceSeconds(const std::string &attach)
{
    constexpr std::int64_t kLongestSeconds = 24 * 60 * 60; // a longer claim is the sender's error
    const auto root = json::parseObject(attach);
    const std::int64_t ms = root ? json::int64Of(*root, "dur") : 0;
    if (ms <= 0)
        return 0;
    // rounded half up without adding to the milliseconds, which may be the largest integer there is
    const std::int64_t seconds = ms / 1000 + (ms % 1000 >= 500 ? 1 : 0);
    // Clamping to a day before the cast keeps the result within int.
    return int(std::min(seconds, kLongestSeconds));
}

QString voiceDurationText(const std::string &attach) { return QStringLiteral("%1\"").arg(voiceSeconds(attach)); }

QString summaryOf(const im::ImMessage &msg)
{
    switch (msg.type) {
    case im::kMsgText:
        return qs(msg.content);
    case im::kMsgImage:
        return tr("[图片]");
    case im::kMsgAudio:
        return tr("[语音]");
    case im::kMsgFile:
        return tr("[文件]");
    case im::kMsgCustom:
        return tr("[贴图]");
    default:
        return tr("未知消息");
    }
}

std::string teamInfoPath(const std::string &userId, const std::vector<std::string> &teamIds)
{
    std::string ids = "[";
    for (const std::string &id : teamIds)
        ids += (ids.size() > 1 ? ",\"" : "\"") + id + "\"";
    return "class/getTeamInfo?userId=" + userId + "&classIds=" + ids + "]";
}

std::optional<std::vector<TeamParams>> readTeamParams(const std::string &body)
{
    const auto root = json::parseObject(body);
    // Here success is compared as a number, while readAnnouncements compares it as the text "200".
    if (!root || json::intOf(*root, "success") != 200)
        return std::nullopt;
    std::vector<TeamParams> out;
    for (const Json::Value &t : json::arrayOf(json::objectOf(*root, "result"), "yxTeamParams")) {
        out.push_back({json::textOf(t, "teamId"), json::textOf(t, "classNo"), json::textOf(t, "classTypeName"),
                       json::intOf(t, "classOpen")});
    }
    return out;
}

std::string announcePath(const std::string &userId, const std::string &teamId, int pageNo, int pageSize)
{
    return "class/getTeamAnnounce?userId=" + userId + "&yxTeamId=" + teamId + "&pageNo=" + std::to_string(pageNo)
        + "&pageSize=" + std::to_string(pageSize);
}

QString announcementDate(const std::string &sendertime)
{
    int year = 0, month = 0, day = 0;
    // Reads the first three dash-separated integers; the time part after them is ignored.
    if (std::sscanf(sendertime.c_str(), "%d-%d-%d", &year, &month, &day) != 3)
        return {};
    // Printing the parsed ints drops leading zeros, so a month of "03" is written as "3".
    return QStringLiteral("%1-%2-%3").arg(year).arg(month).arg(day);
}

std::vector<Announcement> readAnnouncements(const std::string &body)
{
    const auto root = json::parseObject(body);
    std::vector<Announcement> out;
    if (!root || json::textOf(*root, "success") != "200")
        return out;
    for (const Json::Value &a : json::arrayOf(json::objectOf(*root, "result"), "classAnnouncements")) {
        out.push_back({json::textOf(a, "annid"), json::textOf(a, "teamId"), qs(json::textOf(a, "announcement")),
                       qs(json::textOf(a, "sendname")), announcementDate(json::textOf(a, "sendertime")),
                       json::textOf(a, "userId")});
    }
    return out;
}

TeamCustom readTeamCustom(const std::string &custom)
{
    const Json::Value root = json::parseObject(custom).value_or(Json::Value(Json::objectValue));
    return {qs(json::textOf(root, "className")), json::textOf(root, "linkAddress"), json::textOf(root, "picUrl")};
}

} // namespace kelo::chat
