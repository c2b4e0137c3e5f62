/*
 * Widget-free helpers for the main window. They build the keyword request path and turn its reply
 * into a word list, name the avatar cache file, and pick the personal line. They also size and
 * place the window against the screen's work area, and each result depends only on the arguments.
 */
#include "main/MainWindowData.h"

#include "platform/base/Json.h"
#include "service/Encoding.h"
#include "service/ServiceReply.h"

#include <algorithm>
#include <QCoreApplication>

namespace kelo::mainwin {

std::string sensitiveWordsPath(const std::string &userId)
{
    return "class/getKeyWords?userId=" + userId;
}

std::optional<QStringList> readSensitiveWords(bool transportOk, std::string_view body)
{
    // A transport failure and a reply that is not ok both give nullopt, so callers can tell "no
    // answer" from an answer with no keywords, which gives an empty list.
    if (!transportOk)
        return std::nullopt;
    const ClientApiReply reply = readClientApiReply(body);
    if (!reply.ok())
        return std::nullopt;
    QStringList words;
    for (const Json::Value &entry : json::arrayOf(reply.result, "liveKeywords"))
        words.append(QString::fromStdString(json::textOf(entry, "keyword")));
    return words;
}

QString avatarCacheFile(const QString &imDataDir, const std::string &url)
{
    if (imDataDir.isEmpty() || url.empty())
        return {};
    return imDataDir + QStringLiteral("res/") + QString::fromStdString(md5Hex(url));
}

QString personalLine(const QString &signature)
{
    return signature.isEmpty() ? QCoreApplication::translate("CMainChatWin", "在青禾，重塑你的职业未来")
                               : signature;
}

int teamListGrowth(int workAreaHeight, int windowHeight)
{
    constexpr int gaps = 2 * 20;
    // Example: a work area of 1040 and a window of 700 leave 1040-700-40 = 300, clamped to 240. A
    // window of 900 leaves 100, which is kept, and a window of 1000 gives 0, raised to 40.
    return std::clamp(workAreaHeight - windowHeight - gaps, kTeamListLeast, kTeamListHeight);
}

int placedTopGap(int workAreaHeight, int windowHeight)
{
    return std::clamp((workAreaHeight - windowHeight) / 2, 0, 40);
}

} // namespace kelo::mainwin
