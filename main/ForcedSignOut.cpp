/*
 * URL-decodes an IM message's content and returns a forced sign-out only for a logout or uppwd
 * command aimed at the current ticket. Both the content and its msg field are decoded and logged
 * at debug level.
 */
#include "main/ForcedSignOut.h"

#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "service/Encoding.h"

namespace kelo {

std::optional<ForcedSignOut> readForcedSignOut(const std::string &content, const std::string &currentTicket)
{
    const std::string decoded = urlDecode(content);
    KLOG_DEBUG << "IM receive Message: szMsgDecode[" << decoded << "]";
    const auto command = json::parseObject(decoded);
    if (!command)
        return std::nullopt;
    const std::string res = json::textOf(*command, "res");
    if (res != "logout" && res != "uppwd")
        return std::nullopt;
    const std::string message = urlDecode(json::textOf(*command, "msg"));
    KLOG_DEBUG << "IM receive Message: msgDecode[" << message << "]";
    // Checked after msg is logged, so ignored commands still appear in the log.
    if (currentTicket.empty() || json::textOf(*command, "logoutTicket") != currentTicket)
        return std::nullopt;
    return ForcedSignOut {QString::fromStdString(message)};
}

} // namespace kelo
