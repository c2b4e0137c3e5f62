/*
 * Builds the fields the composer puts on outgoing messages and the checks it runs before sending.
 * applySettings always writes a push payload naming the session and whether it is a team, and for
 * a text whose mention display texts still occur in it adds the "atIds" extension, the force-push
 * account list and the force-push content cut with cutUtf8. The other functions stand alone: a
 * substring test against a word list, the picture and file size rules, the attachment JSON written
 * before upload, and the @-picker filter.
 */
#include "chat/model/Outgoing.h"

#include "platform/base/Json.h"

#include <QFileInfo>

namespace kelo::chat {

namespace {

// The session type goes out as the string "1" for a team and "0" for anything else, nested under
// "nimApns".
std::string pushPayloadOf(const im::ImMessage &msg)
{
    Json::Value apns(Json::objectValue);
    apns["sessionId"] = msg.sessionId;
    apns["sessionType"] = msg.sessionType == im::SessionType::Team ? "1" : "0";
    Json::Value root(Json::objectValue);
    root["nimApns"] = apns;
    return json::write(root);
}

} // namespace

// Example: "aé" is the bytes 61 C3 A9; with maxBytes 2, utf8[2] is A9, a continuation byte, so end
// steps back to 1 and the result is "a". When utf8[maxBytes] is an ASCII or lead byte, the cut
// stays at maxBytes.
std::string cutUtf8(const std::string &utf8, std::size_t maxBytes)
{
    if (utf8.size() <= maxBytes)
        return utf8;
    std::size_t end = maxBytes;
    // Step back over continuation bytes to the lead byte of the character that does not fit.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return utf8.substr(0, end);
}

void applySettings(im::ImMessage &msg, const MentionMap &mentions)
{
    // The push payload is written before the early return, so non-text messages and texts without
    // mentions get it too.
    msg.pushPayload = pushPayloadOf(msg);
    if (msg.type != im::kMsgText || mentions.empty())
        return;
    const QString text = QString::fromStdString(msg.content);
    Json::Value atIds(Json::arrayValue);
    std::vector<std::string> accounts;
    // A mention whose display text was deleted from the text is left out of both "atIds" and the
    // force-push list.
    for (const auto &[shown, account] : mentions) {
        if (!text.contains(shown))
            continue;
        Json::Value id(Json::objectValue);
        id["accid"] = account;
        atIds.append(id);
        accounts.push_back(account);
    }
    Json::Value ext(Json::objectValue);
    ext["atIds"] = atIds;
    msg.serverExt = json::write(ext);
    msg.forcePushList = accounts;
    msg.forcePushContent = QStringLiteral("[有人@我]").toStdString() + cutUtf8(msg.content, 50);
    msg.forcePush = true;
}

bool hasSensitiveWord(const QString &text, const QStringList &words)
{
    for (const QString &word : words) {
        if (!word.isEmpty() && text.contains(word))
            return true;
    }
    return false;
}

// The picture limit is inclusive, so exactly kMaxPictureBytes passes. The file limit is exclusive,
// and a size of 0 or less counts as Empty.
SizeCheck checkPictureSize(std::int64_t bytes)
{
    return bytes > kMaxPictureBytes ? SizeCheck::TooLarge : SizeCheck::Ok;
}

SizeCheck checkFileSize(std::int64_t bytes)
{
    if (bytes <= 0)
        return SizeCheck::Empty;
    return bytes >= kMaxFileBytes ? SizeCheck::TooLarge : SizeCheck::Ok;
}

std::string fileAttachJson(const QString &path, const std::string &md5, std::int64_t size)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    Json::Value root(Json::objectValue);
    root["md5"] = md5;
    root["size"] = Json::Int64(size);
    root["name"] = info.completeBaseName().toStdString();
    // Example: for "a.tar.gz", completeBaseName is "a.tar" and the suffix "gz", giving ".gz". A
    // file without a suffix gets an empty "ext".
    root["ext"] = suffix.isEmpty() ? std::string() : (QStringLiteral(".") + suffix).toStdString();
    return json::write(root);
}

std::string pictureAttachJson(const std::string &md5, std::int64_t size, int width, int height)
{
    Json::Value root(Json::objectValue);
    root["md5"] = md5;
    root["size"] = Json::Int64(size);
    root["w"] = width;
    root["h"] = height;
    return json::write(root);
}

std::vector<MentionCandidate> filterCandidates(const std::vector<MentionCandidate> &all, const QString &filter,
                                               int most)
{
    std::vector<MentionCandidate> out;
    for (const MentionCandidate &c : all) {
        // The count is checked before matching, so most ≤ 0 gives an empty list. An empty filter
        // matches every name.
        if (int(out.size()) >= most)
            break;
        if (c.name.contains(filter))
            out.push_back(c);
    }
    return out;
}

} // namespace kelo::chat
