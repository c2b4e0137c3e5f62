/*
 * Registers the test-control HTTP routes under /__admin on the dev server's Router. Tests use them
 * to read the request log, inject faults, drive QR sign-in, push IM team events, mutes and
 * messages, sign users out, expire tickets, list files and publish a version. Each handler reads
 * the request body as a JSON object and acts through the shared Context: its admin state, demo
 * store, IM service and file store. Most handlers answer through done() or refuse(), which share
 * one {"ok", "done"|"error"} shape. A few reply with their own JSON because tests need the values
 * they produce.
 */
#include "devserver/DemoData.h"
#include "devserver/Reply.h"
#include "devserver/Routes.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"

namespace kelo::devserver {

namespace {

using httplib::Response;

Json::Value bodyObject(const Call &call)
{
    // A missing or non-object body is treated as an empty object, so each field read afterwards
    // sees an absent key.
    return json::parseObject(call.body()).value_or(Json::Value(Json::objectValue));
}

// The answer of a control: {"ok": true, "done": what it did} with 200, or {"ok": false, "error": why it did
// nothing} with 400.
void done(Response &res, bool ok, const std::string &did, const std::string &error)
{
    // Exactly one of "done" and "error" is set, chosen by ok, and the status is 200 or 400
    // accordingly.
    Json::Value v;
    v["ok"] = ok;
    if (ok)
        v["done"] = did;
    else
        v["error"] = error;
    reply::json(res, v, ok ? 200 : 400);
}

void done(Response &res, const std::string &did)
{
    done(res, true, did, {});
}

void refuse(Response &res, const std::string &error)
{
    done(res, false, {}, error);
}

const char *stateName(QrState state)
{
    switch (state) {
    case QrState::Waiting: return "waiting";
    case QrState::Scanned: return "scanned";
    case QrState::Confirmed: return "confirmed";
    case QrState::Cancelled: return "cancelled";
    case QrState::Expired: return "expired";
    case QrState::Consumed: return "consumed";
    }
    // Reached only for a value outside the enum, which gives an empty name.
    return "";
}

// The user an admin body names by "account" (the sign-in name), "userId" or "imAccount".
std::optional<DemoUser> namedUser(Context &ctx, const Json::Value &body)
{
    // Lookup precedence: "userId" alone decides when present. Next, "imAccount" returns the first
    // user whose IM account matches. Otherwise the user is looked up by "account", or by the main
    // demo account when "account" is empty.
    if (json::has(body, "userId"))
        return ctx.store.userById(json::textOf(body, "userId"));
    if (json::has(body, "imAccount"))
        for (const DemoUser &u : ctx.store.users())
            if (u.imAccount == json::textOf(body, "imAccount"))
                return u;
    return ctx.store.userByAccount(json::textOf(body, "account").empty() ? demo::kMainAccount
                                                                           : json::textOf(body, "account"));
}

void addFault(Context &ctx, const Call &call, Response &res)
{
    const Json::Value body = bodyObject(call);
    Fault f;
    f.path = json::textOf(body, "path");
    // Fault paths are matched as request-path prefixes, so a path without a leading slash is
    // refused before anything is stored.
    if (f.path.empty() || f.path.front() != '/') {
        refuse(res, "\"path\" must start with /");
        return;
    }
    f.delayMs = json::intOf(body, "delayMs");
    f.status = json::intOf(body, "status");
    // An absent key leaves -1, the Fault default meaning off, so a present 0 still truncates to an
    // empty body.
    f.truncateBody = json::has(body, "truncateBody") ? json::int64Of(body, "truncateBody") : -1;
    f.dropAfterBytes = json::has(body, "dropAfterBytes") ? json::int64Of(body, "dropAfterBytes") : -1;
    f.body = json::textOf(body, "body");
    f.contentLength = json::int64Of(body, "contentLength");
    f.ignoreRange = json::boolOf(body, "ignoreRange");
    f.bytesPerSecond = json::int64Of(body, "bytesPerSecond");
    f.times = json::intOf(body, "times");
    // AdminState replaces any fault already on the same path, which also resets its hit count.
    ctx.admin.addFault(f);
    done(res, "fault added on " + f.path);
}

void qrControl(Context &ctx, const Call &call, Response &res, QrState state)
{
    const Json::Value body = bodyObject(call);
    // Without a "ticket", the most recently issued QR code is steered.
    const std::string ticket = json::textOf(body, "ticket").empty() ? ctx.admin.latestQrTicket() : json::textOf(body, "ticket");
    std::string avatar = json::textOf(body, "avatar");
    // A scan with no avatar gets this server's own avatar URL, so the scanned state always carries
    // a picture.
    if (state == QrState::Scanned && avatar.empty())
        avatar = ctx.url("/pic/avatar/1.png");
    if (ticket.empty() || !ctx.admin.setQrState(ticket, state, avatar, json::textOf(body, "account"))) {
        // The two failures are told apart: no code has ever been issued, or the named ticket is
        // unknown.
        refuse(res, ticket.empty() ? "no QR code issued yet" : "no such QR code: " + ticket);
        return;
    }
    // For example, confirming ticket T replies "QR code T confirmed".
    done(res, "QR code " + ticket + " " + stateName(state));
}

// The forced sign-out command: a text message whose content is the URL-encoded JSON object, "msg" inside
// URL-encoded once more.
void forcedLogout(Context &ctx, const Call &call, Response &res)
{
    const Json::Value body = bodyObject(call);
    const auto user = namedUser(ctx, body);
    // A user without an IM account cannot receive the command, so the request is refused like an
    // unknown user.
    if (!user || user->imAccount.empty()) {
        refuse(res, "no such user with IM");
        return;
    }
    Json::Value command;
    // "res" defaults to "logout", and "msg" defaults to a fixed text.
    command["res"] = json::textOf(body, "res").empty() ? "logout" : json::textOf(body, "res");
    command["msg"] = sign::urlEncode(json::textOf(body, "msg").empty() ? "您的账号已在后台被强制下线" : json::textOf(body, "msg"));
    // The ticket given in the body wins. Otherwise the user's latest sign-in ticket is used.
    command["logoutTicket"] = json::has(body, "ticket") ? json::textOf(body, "ticket") : ctx.store.latestTicket(user->userId);
    // Encoding the whole JSON again means "msg" ends up encoded twice, as the comment above
    // describes.
    const std::string content = sign::urlEncode(json::write(command));
    Json::Value v;
    v["ok"] = ctx.im->sendServiceMessage(user->imAccount, content);
    v["content"] = content;
    v["imAccount"] = user->imAccount;
    // The encoded content and IM account are returned even on failure, which then uses 503, so a
    // test can compare them with what the client received.
    reply::json(res, v, v["ok"].asBool() ? 200 : 503);
}

void teamControls(Router &router, Context &ctx)
{
    router.exact("/__admin/team/event", [&ctx](const Call &call, Response &res) {
        const Json::Value body = bodyObject(call);
        std::vector<std::string> accounts;
        // Each array element is converted to text, so numeric accounts are accepted too.
        for (const Json::Value &a : json::arrayOf(body, "accounts"))
            accounts.push_back(json::toText(a));
        const std::string teamId = json::textOf(body, "teamId");
        const Json::Value &data = json::objectOf(body, "data");
        // Only an object "data" is serialised. Anything else sends an empty payload string.
        done(res, ctx.im->sendTeamEvent(teamId, json::intOf(body, "id"), accounts, data.isObject() ? json::write(data) : ""),
             "team event " + std::to_string(json::intOf(body, "id")) + " sent to team " + teamId,
             "IM service unavailable");
    });
    router.exact("/__admin/team/announce", [&ctx](const Call &call, Response &res) {
        const Json::Value body = bodyObject(call);
        const std::string teamId = json::textOf(body, "teamId");
        // The team must exist as a "team" document in the store, or nothing is published.
        if (ctx.store.documents("team", teamId).empty()) {
            refuse(res, "no such team");
            return;
        }
        Json::Value a;
        // The announcement id is the team id followed by a short generated token.
        a["annid"] = teamId + crypto::token("-n", 3);
        a["teamId"] = teamId;
        a["announcement"] = json::textOf(body, "announcement");
        a["sendname"] = json::textOf(body, "sendname").empty() ? "陈老师" : json::textOf(body, "sendname");
        a["sendertime"] = demo::dateTimeText(std::time(nullptr));
        a["userId"] = json::textOf(body, "userId").empty() ? "20001" : json::textOf(body, "userId");
        // Prepending keeps the newest announcement first in the team's list.
        ctx.store.prependDocument("announce", teamId, a);
        // Team updated: open chats refresh the first announcement; the notification line names the poster.
        Json::Value data;
        data["team_info"]["announcement"] = a["announcement"];
        // "id" is set only when an account is given, so without one the event carries only the
        // announcement text.
        if (!json::textOf(body, "account").empty())
            data["id"] = json::textOf(body, "account");
        ctx.im->sendTeamEvent(teamId, 3, {}, json::write(data));
        done(res, "announcement " + a["annid"].asString() + " published in team " + teamId);
    });
}

// A member muted or allowed to speak again, and the team's notification of it.
void muteControl(Router &router, Context &ctx)
{
    router.exact("/__admin/team/mute", [&ctx](const Call &call, Response &res) {
        const Json::Value body = bodyObject(call);
        const std::string teamId = json::textOf(body, "teamId");
        const std::string account = json::textOf(body, "account");
        // An absent "mute" means mute, so only an explicit false lets the member speak again.
        const bool mute = !json::has(body, "mute") || json::boolOf(body, "mute");
        // The event is sent only after the IM service accepted the change.
        if (!ctx.im->setMuted(teamId, account, mute)) {
            refuse(res, "no such member of an IM team");
            return;
        }
        Json::Value data;
        data["id"] = account;
        data["mute"] = mute ? 1 : 0;
        // The event names the affected account as its only target, with mute as 1 or 0.
        ctx.im->sendTeamEvent(teamId, 10, {account}, json::write(data));
        done(res, account + (mute ? " muted in " : " may speak again in ") + teamId);
    });
}

// A chat message as another account sends it: {"from", "to" | "teamId", "content", "type"?, "attach"?}.
void sendAsControl(Router &router, Context &ctx)
{
    router.exact("/__admin/im/send", [&ctx](const Call &call, Response &res) {
        const Json::Value body = bodyObject(call);
        const std::string from = json::textOf(body, "from");
        // A non-empty "teamId" makes this a team message (sessionType 1) and overrides "to";
        // otherwise it is a direct message (sessionType 0) to "to".
        const bool team = !json::textOf(body, "teamId").empty();
        const std::string to = team ? json::textOf(body, "teamId") : json::textOf(body, "to");
        Json::Value msg;
        // A caller-supplied id lets a test find its own message later; otherwise a random one is
        // generated.
        msg["msgId"] = json::textOf(body, "msgId").empty() ? crypto::token("admin-", 12) : json::textOf(body, "msgId");
        msg["sessionType"] = team ? 1 : 0;
        // "claimedFrom": a payload that names someone else (tests: receivers go by the topic, never by this).
        msg["from"] = json::textOf(body, "claimedFrom").empty() ? from : json::textOf(body, "claimedFrom");
        msg["to"] = to;
        // Without "time", the current time is sent in milliseconds: seconds since the epoch times
        // 1000.
        msg["time"] = Json::Int64(json::has(body, "time") ? json::int64Of(body, "time")
                                                          : std::int64_t(std::time(nullptr)) * 1000);
        msg["type"] = json::intOf(body, "type");
        msg["content"] = json::textOf(body, "content");
        msg["clientType"] = json::has(body, "clientType") ? json::intOf(body, "clientType") : 0;
        // String values are passed through unchanged, other JSON is serialised to text, and null
        // or absent keys are omitted.
        for (const char *key : {"attach", "serverExt"}) {
            const Json::Value &v = json::member(body, key);
            if (!v.isNull())
                msg[key] = v.isString() ? v.asString() : json::write(v);
        }
        // The empty checks come first, so sendAs is never called without both a sender and a
        // target.
        done(res, !from.empty() && !to.empty() && ctx.im->sendAs(from, to, team, json::write(msg)),
             "message " + msg["msgId"].asString() + " sent as " + from, "IM service unavailable");
    });
}

void userControls(Router &router, Context &ctx)
{
    router.exact("/__admin/logout", [&ctx](const Call &call, Response &res) { forcedLogout(ctx, call, res); });
    router.exact("/__admin/kick", [&ctx](const Call &call, Response &res) {
        const Json::Value body = bodyObject(call);
        const auto user = namedUser(ctx, body);
        // The kick reason defaults to 1 when the body gives none.
        const int reason = json::has(body, "reason") ? json::intOf(body, "reason") : 1;
        if (!user || user->imAccount.empty()) {
            refuse(res, "no such user with IM");
            return;
        }
        done(res, ctx.im->kick(user->imAccount, reason),
             "kicked " + user->imAccount + " with reason " + std::to_string(reason), "no broker to kick " + user->imAccount);
    });
    router.exact("/__admin/ticket/expire", [&ctx](const Call &call, Response &res) {
        const Json::Value body = bodyObject(call);
        // A ticket named in the body expires only that ticket. Otherwise all tickets of the named
        // user expire.
        if (json::has(body, "ticket")) {
            done(res, ctx.store.expireTicket(json::textOf(body, "ticket")), "ticket expired", "no such ticket");
            return;
        }
        const auto user = namedUser(ctx, body);
        // -1 marks an unknown user, which makes the reply an error. A known user with no tickets
        // gives "0 tickets ... expired".
        const int expired = user ? ctx.store.expireTickets(user->userId) : -1;
        done(res, expired >= 0, std::to_string(expired) + " tickets of user " + (user ? user->userId : "") + " expired",
             "no such user");
    });
    router.exact("/__admin/im/account", [&ctx](const Call &call, Response &res) {
        // An IM account with a fresh token, for a test that plays a teacher or a second client.
        const std::string account = json::textOf(bodyObject(call), "account");
        const std::string token = crypto::randomHex(16);
        Json::Value v;
        // An empty account fails without calling the IM service, but the reply still carries the
        // generated token and app key, with status 400.
        v["ok"] = !account.empty() && ctx.im->setAccount(account, token);
        v["account"] = account;
        v["token"] = token;
        v["appKey"] = ctx.im->appKey();
        reply::json(res, v, v["ok"].asBool() ? 200 : 400);
    });
    router.exact("/__admin/users", [&ctx](const Call &, Response &res) {
        // Every demo user is listed with its password and IDs, so tests can sign in as any of
        // them.
        Json::Value list(Json::arrayValue);
        for (const DemoUser &u : ctx.store.users()) {
            Json::Value v;
            v["account"] = u.account;
            v["password"] = u.password;
            v["userId"] = u.userId;
            v["imAccount"] = u.imAccount;
            v["mobile"] = u.mobile;
            v["variant"] = u.variant;
            list.append(v);
        }
        reply::json(res, list);
    });
}

void fileControls(Router &router, Context &ctx)
{
    router.exact("/__admin/files", [&ctx](const Call &call, Response &res) {
        Json::Value list(Json::arrayValue);
        // "big=1" passes true to the file store's listing. Any other value or absence passes
        // false.
        for (const FileStore::Listing &f : ctx.files.list(call.param("big") == "1")) {
            Json::Value v;
            v["name"] = f.name;
            v["size"] = Json::UInt64(f.size);
            v["sha256"] = f.sha256;
            v["generated"] = f.generated;
            // Each entry carries a download URL on this server under /files/.
            v["url"] = ctx.url("/files/" + f.name);
            list.append(v);
        }
        reply::json(res, list);
    });
    router.exact("/__admin/version", [&ctx](const Call &call, Response &res) {
        const std::string version = json::textOf(bodyObject(call), "version");
        // An empty version or one containing '/' is rejected before publishUpdate is called.
        done(res, !version.empty() && version.find('/') == std::string::npos && publishUpdate(ctx, version),
             "version " + version + " published", "bad version");
    });
}

} // namespace

void registerAdmin(Router &router, Context &ctx)
{
    router.exact("/__admin/requests", [&ctx](const Call &call, Response &res) {
        // The "path" query parameter filters by prefix. An absent one is an empty prefix and
        // returns the whole log.
        reply::json(res, ctx.admin.requests(call.param("path")));
    });
    router.exact("/__admin/reset", [&ctx](const Call &, Response &res) {
        // Admin state is cleared first and the demo users are then restored.
        ctx.admin.reset();
        resetDemoUsers(ctx);
        done(res, "requests, faults, SMS outbox, QR codes and sessions cleared; demo users reset");
    });
    router.exact("/__admin/sms", [&ctx](const Call &, Response &res) { reply::json(res, ctx.admin.outbox()); });
    router.exact("/__admin/fault", [&ctx](const Call &call, Response &res) {
        // DELETE clears every fault; any other method adds one from the body.
        if (call.req.method == "DELETE") {
            ctx.admin.clearFaults();
            done(res, "faults cleared");
        } else {
            addFault(ctx, call, res);
        }
    });
    router.exact("/__admin/qr/scan", [&ctx](const Call &call, Response &res) { qrControl(ctx, call, res, QrState::Scanned); });
    router.exact("/__admin/qr/confirm",
                 [&ctx](const Call &call, Response &res) { qrControl(ctx, call, res, QrState::Confirmed); });
    router.exact("/__admin/qr/cancel",
                 [&ctx](const Call &call, Response &res) { qrControl(ctx, call, res, QrState::Cancelled); });
    router.exact("/__admin/qr/expire",
                 [&ctx](const Call &call, Response &res) { qrControl(ctx, call, res, QrState::Expired); });
    // Registration order does not matter here, because every route is an exact path.
    teamControls(router, ctx);
    muteControl(router, ctx);
    sendAsControl(router, ctx);
    userControls(router, ctx);
    fileControls(router, ctx);
}

} // namespace kelo::devserver
