#pragma once

#include "platform/im/ImTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The composer's rules for what leaves the client, without widgets: the message settings (push payload,
// mentions and force push), the sensitive-word rule, the size rules of pictures and files, and the @-picker's
// filter.
namespace kelo::chat {

// "@" + display name → IM account, in key order (the order in which mentions go into "atIds").
using MentionMap = std::map<QString, std::string>;

// The settings every sent message carries; for a text with mentions whose display texts still occur in it,
// also "atIds", the force-push list and the force-push content ("[有人@我]" + the text cut to 50 bytes).
void applySettings(im::ImMessage &msg, const MentionMap &mentions);

// The longest prefix of `utf8` of at most `maxBytes` bytes that ends on a whole character.
std::string cutUtf8(const std::string &utf8, std::size_t maxBytes);

// Whether any of the words occurs in the text (plain substring search; empty words never match).
bool hasSensitiveWord(const QString &text, const QStringList &words);

// What the size rules say about a file to send.
enum class SizeCheck { Ok, Empty, TooLarge };
constexpr std::int64_t kMaxPictureBytes = 0x4FFFFF; // the largest picture sent
constexpr std::int64_t kMaxFileBytes = 0xF00000;    // files must stay below this
SizeCheck checkPictureSize(std::int64_t bytes);
SizeCheck checkFileSize(std::int64_t bytes);

// A file attachment before upload: MD5, size, name without its last extension, extension with its dot.
std::string fileAttachJson(const QString &path, const std::string &md5, std::int64_t size);
// A picture attachment before upload: MD5, size, width and height.
std::string pictureAttachJson(const std::string &md5, std::int64_t size, int width, int height);

// One member the @-picker can offer.
struct MentionCandidate
{
    QString name;
    std::string account;
};
constexpr int kMostMentionRows = 5;
// The candidates whose name contains `filter`, in order, at most `most`.
std::vector<MentionCandidate> filterCandidates(const std::vector<MentionCandidate> &all, const QString &filter,
                                               int most = kMostMentionRows);

} // namespace kelo::chat
