#pragma once

#include <QString>

#include <json/value.h>

#include <optional>
#include <string>
#include <string_view>

namespace kelo {

// A client-API reply: {"success": code, "message": text, "result": object}.
struct ClientApiReply
{
    int code = 0; // "success" by the lenient integer rule; 200 means success
    QString message; // for the user on failure
    Json::Value result; // the payload when it is an object, else null
    bool answered = false; // the text was a JSON object: false is what noServiceAnswer() tells of the text

    bool ok() const { return code == 200; }
};

// A text that is not a JSON object reads as code 301 with "服务器连接失败,请重试".
ClientApiReply readClientApiReply(std::string_view text);

// True when a client-API request brought no answer the client can read: an empty body (the request failed in
// transport or with an error status) or a text that is not a JSON object. The views show their no-network
// message for it, as for the service's own "no network" code.
bool noServiceAnswer(std::string_view body);

// A sign-on reply: "status" (a decimal integer in text), "message", "ticket", "data" with the IM sign-in,
// "sessionId", "returnUrl". Other members are read from `root` as an endpoint needs them.
struct SignOnReply
{
    int status = 0;
    std::string message;
    std::string ticket;
    std::string sessionId;
    std::string returnUrl;
    std::string imAppKey; // data.appKey
    std::string imToken; // data.token
    std::string imAccount; // data.account
    Json::Value root;

    bool ok() const { return status == 200; }
};

// Nothing when the text does not parse: the caller treats that like a transport failure.
std::optional<SignOnReply> readSignOnReply(std::string_view text);

} // namespace kelo
