#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

// What the main window reads and names without any widget: the sensitive-word request and reply, the avatar
// cache file, the personal line.
namespace kelo::mainwin {

// "class/getKeyWords?userId=" + the user id.
std::string sensitiveWordsPath(const std::string &userId);
// The "keyword" texts of "result"."liveKeywords" in order, on envelope code 200; nothing on any failure.
std::optional<QStringList> readSensitiveWords(bool transportOk, std::string_view body);

// The cached avatar of a picture address: the MD5 of the address (32 hex digits, no extension) in "res/" of
// the IM account's data folder (which ends in "/"). Empty when there is no data folder or no address.
QString avatarCacheFile(const QString &imDataDir, const std::string &url);

// How much taller the main window grows for the team list: up to `kTeamListHeight`, as far as the screen's
// work area leaves a 20-pixel gap above and below it, and at least `kTeamListLeast` (the spacer above the
// slogan gives way to the list too).
inline constexpr int kTeamListHeight = 240;
inline constexpr int kTeamListLeast = 40;
int teamListGrowth(int workAreaHeight, int windowHeight);
// The gap between the work area's top and the main window placed near the top right: 40 pixels, less when the
// window would otherwise reach below the work area, never negative.
int placedTopGap(int workAreaHeight, int windowHeight);

// The personal line shown for a signature: the signature, or "在青禾，重塑你的职业未来" when it is empty.
QString personalLine(const QString &signature);

} // namespace kelo::mainwin
