/*
 * Turns the reply of the configuration call into a ConfigOutcome: the kind of result the login
 * window acts on and, when signed in, the filled user record. readUserConfig reads the client-API
 * envelope, and readDomains copies the service domains from its "config" object. failureText gives
 * the account page's message for the two failure kinds. logUserConfig writes the finished record
 * to the verbose log.
 */
#include "login/UserConfig.h"

#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "service/ServiceReply.h"

#include <QCoreApplication>

namespace kelo::login {

namespace {

// Called only with an object. Each field takes the text under the key of the same name.
void readDomains(const Json::Value &config, UserModel &user)
{
    user.tongjiDomainPath = json::textOf(config, "tongjiDomainPath");
    user.nodeMessageDomainPath = json::textOf(config, "nodeMessageDomainPath");
    user.webDomainPath = json::textOf(config, "webDomainPath");
    user.tikuDomainPath = json::textOf(config, "tikuDomainPath");
    user.bangDomainPath = json::textOf(config, "bangDomainPath");
    user.tupianDomainPath = json::textOf(config, "tupianDomainPath");
    user.ssoDomain = json::textOf(config, "ssoDomain");
    user.ucDomainPath = json::textOf(config, "ucDomainPath");
    user.aiRoutingDomain = json::textOf(config, "aiRoutingDomain");
    user.tkDomainPath = json::textOf(config, "tkDomainPath");
    user.loginDomainPath = json::textOf(config, "loginDomainPath");
}

} // namespace

QString failureText(ConfigOutcome::Kind kind)
{
    switch (kind) {
    case ConfigOutcome::Kind::SignedIn:
        // A signed-in outcome has no failure text, so it falls through to the empty string.
        break;
    case ConfigOutcome::Kind::TicketExpired:
        return QCoreApplication::translate("CLoginWnd_UI", "保存的密码已过期,请重新登录");
    case ConfigOutcome::Kind::Failed:
        return QCoreApplication::translate("CLoginWnd_UI", "远程连接异常");
    }
    return {};
}

ConfigOutcome readUserConfig(const http::HttpReply &reply, const std::string &ticket, bool autoLogin,
                             const std::string &replayDomain)
{
    // The outcome starts as Failed, so every early return that leaves the kind alone is a failure.
    ConfigOutcome outcome;
    if (!reply.succeeded())
        return outcome;
    const ClientApiReply envelope = readClientApiReply(reply.body);
    // Code 206 marks the ticket as expired. The next check still returns, because 206 is not 200,
    // so the record stays empty.
    if (envelope.code == 206)
        outcome.kind = ConfigOutcome::Kind::TicketExpired;
    if (envelope.code != 200)
        return outcome;
    const Json::Value &result = envelope.result;
    UserModel &user = outcome.user;
    user.userId = json::textOf(result, "userId");
    // The ticket comes from the caller, not from the reply.
    user.ticket = ticket;
    user.autoLogin = autoLogin;
    user.skuCode = json::intOf(result, "skuCode");
    user.userNick = json::textOf(result, "userNick");
    // An empty nick is replaced by the translated default name.
    if (user.userNick.empty())
        user.userNick = QCoreApplication::translate("CLoginWnd_UI", "青禾学员").toStdString();
    user.picUrl = json::textOf(result, "picUrl");
    user.sign = json::textOf(result, "sign");
    const Json::Value &config = json::member(result, "config");
    // Without a config object, the domains and the replay domain stay unset.
    if (config.isObject()) {
        readDomains(config, user);
        user.GrVideoDomainPath = replayDomain;
    }
    outcome.kind = ConfigOutcome::Kind::SignedIn;
    return outcome;
}

void logUserConfig(const UserModel &user)
{
    // The log shows only whether a ticket exists: "***" when there is one, empty brackets when
    // there is none.
    KLOG_VERB << "UserTicket:[" << (user.ticket.empty() ? "" : "***") << "]";
    KLOG_VERB << "PicUrl:[" << user.picUrl << "]";
    KLOG_VERB << "TongjiDomainPath:[" << user.tongjiDomainPath << "]";
    KLOG_VERB << "NodeMessageDomainPath:[" << user.nodeMessageDomainPath << "]";
    KLOG_VERB << "WebDomainPath:[" << user.webDomainPath << "]";
    KLOG_VERB << "TikuDomainPath:[" << user.tikuDomainPath << "]";
    KLOG_VERB << "BangDomainPath:[" << user.bangDomainPath << "]";
    KLOG_VERB << "TupianDomainPath:[" << user.tupianDomainPath << "]";
    KLOG_VERB << "ssoDomainPath:[" << user.ssoDomain << "]";
    KLOG_VERB << "AIRoutingDomain:[" << user.aiRoutingDomain << "]";
    KLOG_VERB << "GrVideoDomainPath:[" << user.GrVideoDomainPath << "]";
    KLOG_VERB << "tkDomainPath:[" << user.tkDomainPath << "]";
    KLOG_VERB << "loginDomainPath:[" << user.loginDomainPath << "]";
}

} // namespace kelo::login
