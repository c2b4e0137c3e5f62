/*
 * Registers the client-facing HTTP routes under "/NPcClient/": server version, config by ticket,
 * keywords, feedback, notices, videos and IM team lookups. It then passes the router on to
 * registerLearning. Every route except getServerVersion and getConfig goes through
 * api::addUserRoute, so those answer 401 when "userId" names no user. The data comes from
 * ctx.store documents selected by kind and owner. Most answers are wrapped by reply::ok, while
 * getTeamAnnounce builds its own envelope.
 */
#include "devserver/ApiSupport.h"
#include "devserver/DemoData.h"
#include "devserver/Reply.h"
#include "devserver/Routes.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"

#include <regex>

namespace kelo::devserver {

namespace {

using httplib::Response;

// Each domain is ctx.base plus a fixed path, so these addresses follow whatever host and port the
// server bound.
Json::Value domains(const Context &ctx)
{
    Json::Value c;
    c["tongjiDomainPath"] = ctx.url("/track");
    c["nodeMessageDomainPath"] = ctx.url("/node/");
    c["webDomainPath"] = ctx.url("/web");
    c["tikuDomainPath"] = ctx.url("/tiku/");
    c["bangDomainPath"] = ctx.url("/bang/");
    c["tupianDomainPath"] = ctx.url("/pic/");
    c["ssoDomain"] = ctx.url("/sso/");
    c["ucDomainPath"] = ctx.url("/uc/");
    c["aiRoutingDomain"] = ctx.url("/ai");
    c["tkDomainPath"] = ctx.url("/tk/");
    c["loginDomainPath"] = ctx.url("/login/");
    return c;
}

void getConfig(Context &ctx, const Call &call, Response &res)
{
    std::string userId;
    // Expired tickets answer 206 and unknown ones 401. Only the Valid case goes on to use the user
    // id the store wrote.
    switch (ctx.store.ticketState(call.param("ticket"), &userId)) {
    case TicketState::Expired:
        reply::api(res, 206, "登录已过期,请重新登录");
        return;
    case TicketState::Unknown:
        reply::api(res, 401, "登录信息无效");
        return;
    case TicketState::Valid:
        break;
    }
    // A valid ticket whose user is no longer known gets the same 401 as an unknown ticket.
    const auto user = ctx.store.userById(userId);
    if (!user) {
        reply::api(res, 401, "登录信息无效");
        return;
    }
    Json::Value result;
    result["userId"] = user->userId;
    result["skuCode"] = user->skuCode;
    result["userNick"] = user->nick;
    // An empty picUrl or sign is left out rather than sent as an empty string; demo user 10006 has
    // both cleared.
    if (!user->picUrl.empty())
        result["picUrl"] = user->picUrl;
    if (!user->sign.empty())
        result["sign"] = user->sign;
    result["config"] = domains(ctx);
    reply::ok(res, result);
}

void feedback(const Call &call, Response &res)
{
    // The pattern accepts exactly 11 digits: a 1, then 3, 5, 7 or 8, then nine more. It is static
    // so it is compiled only once.
    static const std::regex mobile("^1(3|5|7|8)\\d{9}$");
    const std::string number = call.param("communiNum");
    // The content is checked before the number, and an empty number is accepted. Nothing is
    // stored; the route only validates.
    if (call.param("feedBackContent").empty())
        reply::api(res, 400, "意见内容不能为空");
    else if (!number.empty() && !std::regex_match(number, mobile))
        reply::api(res, 400, "手机号码格式错误!");
    else
        reply::api(res, 200, "提交成功");
}

void notes(Router &router, Context &ctx)
{
    api::addUserRoute(router, ctx, "note/noteList", [&ctx](const DemoUser &user, const Call &, Response &res) {
        if (api::offline(user, res))
            return;
        Json::Value result;
        result["classNoteList"] = Json::Value(Json::arrayValue);
        // Adds one entry for a notice owner only when it has notices, taking the title and time of
        // the first document the store returns.
        auto overview = [&](int classId, const std::string &no, const std::string &type, int unread) {
            const auto list = ctx.store.documents("notice", std::to_string(classId));
            if (list.empty())
                return;
            Json::Value e;
            e["noteClassId"] = classId;
            e["noteClassNo"] = no;
            e["noteClassTypeName"] = type;
            e["noteFirstContent"] = list.front()["noteTitle"];
            e["noteFirstTime"] = list.front()["noteTime"];
            e["noteUnreadCount"] = unread;
            result["classNoteList"].append(e);
        };
        // Only the "full" variant gets entries, one per class plus the system owner -1 with a
        // fixed unread count of 12. Every other variant gets an empty list.
        if (user.variant == "full") {
            for (const Json::Value &c : ctx.store.documents("class", user.variant))
                overview(c["classId"].asInt(), c["classNo"].asString(), c["classTypeName"].asString(), c["_unread"].asInt());
            overview(-1, "", "", 12);
        }
        reply::ok(res, result);
    });
    api::addUserRoute(router, ctx, "note/classNoteList", [&ctx](const DemoUser &, const Call &call, Response &res) {
        const auto all = ctx.store.documents("notice", call.param("classId"));
        // System notices come whole: the client pages them itself.
        const bool system = api::intParam(call, "classId") == -1;
        const int pageNo = api::intParam(call, "pageNo");
        Json::Value result;
        // For system notices, page 0 returns the whole list and any other page is empty. Class
        // notices are paged with api::page.
        result["noteContentList"] = api::array(system ? (pageNo == 0 ? all : std::vector<Json::Value>())
                                                      : api::page(all, pageNo, api::intParam(call, "pageSize")));
        reply::ok(res, result);
    });
}

void videos(Router &router, Context &ctx)
{
    api::addUserRoute(router, ctx, "video/videoSkuList", [&ctx](const DemoUser &user, const Call &, Response &res) {
        if (api::offline(user, res))
            return;
        Json::Value result;
        result["skuInfos"] = api::array(ctx.store.documents("sku", user.variant));
        reply::ok(res, result);
    });
    api::addUserRoute(router, ctx, "video/videoList", [&ctx](const DemoUser &user, const Call &call, Response &res) {
        Json::Value result;
        // The video owner is the variant, ":" and the "sku" parameter, the same key DemoData
        // stores the videos under.
        result["videoList"] = api::array(ctx.store.documents("video", user.variant + ":" + call.param("sku")));
        reply::ok(res, result);
    });
}

void teams(Router &router, Context &ctx)
{
    api::addUserRoute(router, ctx, "class/getTeamInfo", [&ctx](const DemoUser &, const Call &call, Response &res) {
        // "classIds" must parse as a JSON array, otherwise the answer is 400. Each element is
        // turned back into text and used as the owner of the team documents, and elements with no
        // team are skipped.
        const auto ids = json::parse(call.param("classIds"));
        if (!ids || !ids->isArray()) {
            reply::api(res, 400, "参数错误");
            return;
        }
        Json::Value result;
        result["yxTeamParams"] = Json::Value(Json::arrayValue);
        for (const Json::Value &id : *ids) {
            const auto team = ctx.store.documents("team", json::toText(id));
            if (team.empty())
                continue;
            Json::Value t;
            // Only these four members of the first team document are copied; the name and managers
            // are not sent.
            for (const char *key : {"teamId", "classNo", "classTypeName", "classOpen"})
                t[key] = team.front()[key];
            result["yxTeamParams"].append(t);
        }
        reply::ok(res, result);
    });
    api::addUserRoute(router, ctx, "class/getTeamAnnounce", [&ctx](const DemoUser &, const Call &call, Response &res) {
        const auto all = ctx.store.documents("announce", call.param("yxTeamId"));
        Json::Value envelope;
        envelope["success"] = "200"; // this reader compares the code as text
        envelope["message"] = "";
        envelope["result"]["classAnnouncements"]
            = api::array(api::page(all, api::intParam(call, "pageNo"), api::intParam(call, "pageSize")));
        // reply::json is used because the envelope, with its text "success", is built by hand
        // rather than by reply::ok.
        reply::json(res, envelope);
    });
}

} // namespace

void registerClientApi(Router &router, Context &ctx)
{
    // Needs no user: any client may ask where the version file is.
    router.exact("/NPcClient/getServerVersion", [&ctx](const Call &, Response &res) {
        Json::Value result;
        result["versionAppDomain"] = ctx.url("/update/version.txt");
        reply::ok(res, result);
    });
    router.exact("/NPcClient/getConfig", [&ctx](const Call &call, Response &res) { getConfig(ctx, call, res); });
    api::addUserRoute(router, ctx, "class/getKeyWords", [&ctx](const DemoUser &, const Call &, Response &res) {
        Json::Value result;
        result["liveKeywords"] = api::array(ctx.store.documents("keyword", "all"));
        reply::ok(res, result);
    });
    api::addUserRoute(router, ctx, "util/feedback",
                      [](const DemoUser &, const Call &call, Response &res) { feedback(call, res); });
    notes(router, ctx);
    videos(router, ctx);
    teams(router, ctx);
    // The learning routes are added last, onto the same router and context.
    registerLearning(router, ctx);
}

} // namespace kelo::devserver
