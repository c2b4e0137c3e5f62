/*
 * Reads the service's JSON replies into plain structs. A client-API reply must be a JSON object,
 * and any other text becomes a fixed error reply. A sign-on reply is returned only when the text
 * parses, and the whole document is kept in root.
 */
#include "service/ServiceReply.h"

#include "platform/base/Json.h"

#include <QCoreApplication>

#include <utility>

namespace kelo {

ClientApiReply readClientApiReply(std::string_view text)
{
    ClientApiReply reply;
    std::optional<Json::Value> root = json::parseObject(text);
    if (!root) {
        // answered stays false here, which tells this case apart from a parsed reply.
        reply.code = 301;
        reply.message = QCoreApplication::translate("kelo::ClientApiReply", "服务器连接失败,请重试");
        return reply;
    }
    reply.answered = true;
    reply.code = json::intOf(*root, "success");
    reply.message = QString::fromStdString(json::textOf(*root, "message"));
    // moved out of the document: a copy of the payload would cost as much as reading it
    if (json::member(*root, "result").isObject())
        reply.result = std::move((*root)["result"]);
    return reply;
}

bool noServiceAnswer(std::string_view body)
{
    return body.empty() || !json::parseObject(body);
}

std::optional<SignOnReply> readSignOnReply(std::string_view text)
{
    // json::parse accepts any JSON value, not only an object.
    std::optional<Json::Value> root = json::parse(text);
    if (!root)
        return std::nullopt;
    SignOnReply reply;
    reply.status = json::intOf(*root, "status");
    reply.message = json::textOf(*root, "message");
    reply.ticket = json::textOf(*root, "ticket");
    reply.sessionId = json::textOf(*root, "sessionId");
    reply.returnUrl = json::textOf(*root, "returnUrl");
    const Json::Value &data = json::member(*root, "data");
    reply.imAppKey = json::textOf(data, "appKey");
    reply.imToken = json::textOf(data, "token");
    reply.imAccount = json::textOf(data, "account");
    // Moved last: every field above is read from root before the move empties it.
    reply.root = std::move(*root);
    return reply;
}

} // namespace kelo
