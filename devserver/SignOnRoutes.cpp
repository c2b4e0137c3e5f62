/*
 * Serves the sign-on endpoints: signed POSTs for password, SMS and QR sign-in, mobile binding and
 * logout, plus the signed page opener and a few HTML pages. Signed routes go through addSigned,
 * which checks the body with the shared signing key and answers 403 before the handler sees any
 * parameters. The flows share state through ctx.admin (sessions, validation tickets, SMS records,
 * QR codes) and ctx.store (users and tickets). Password sign-in opens a session of kind "sms",
 * "qr" or "bind", and later calls present its sessionId. Each successful sign-in ends in
 * signInResult, which issues a ticket and, for users with an IM account, a fresh IM token.
 */
#include "devserver/DemoData.h"
#include "devserver/Pictures.h"
#include "devserver/Reply.h"
#include "devserver/Routes.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"

#include <algorithm>
#include <chrono>

namespace kelo::devserver {

namespace {

using httplib::Response;

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool isDigits(const std::string &text)
{
    // Only ASCII 0-9 count, and empty text is refused.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string smsCode()
{
    const std::string hex = crypto::randomHex(4);
    // The random hex is read as a number and folded into 100000..999999, so the code always has
    // six digits.
    return std::to_string(100000 + std::stoul(hex, nullptr, 16) % 900000);
}

void signInOk(Context &ctx, Response &res, const DemoUser &user)
{
    KLOG_INFO << "sign-in account:[" << user.account << "] userId:[" << user.userId << "]";
    reply::signOn(res, 200, "登录成功", signInResult(ctx, user));
}

// The parameters of a signed POST body, or a 403 answer.
bool signedBody(const Context &ctx, const Call &call, Response &res, sign::Params &params)
{
    // The POST body is checked as a signed form; on failure the reason goes to both the log and
    // the 403 body.
    const sign::Checked checked = sign::checkSignedForm(call.body(), ctx.options.signingKey);
    if (!checked.ok) {
        KLOG_WARN << "refused " << call.path << ": " << checked.reason;
        reply::badSignature(res, checked.reason);
        return false;
    }
    params = checked.params;
    return true;
}

using SignedHandler = std::function<void(const sign::Params &, Response &)>;

void addSigned(Router &router, Context &ctx, const std::string &path, SignedHandler handler)
{
    // ctx is captured by reference, so the Context must outlive the router; the handler runs only
    // when the signature holds.
    router.exact(path, [&ctx, handler = std::move(handler)](const Call &call, Response &res) {
        sign::Params params;
        if (signedBody(ctx, call, res, params))
            handler(params, res);
    });
}

void passwordSignIn(Context &ctx, const sign::Params &p, Response &res)
{
    // The client URL-encodes the typed password before signing; decode it once more.
    const auto user = ctx.store.userByAccount(p.get("m"));
    // An unknown account and a wrong password get the same 400 answer.
    if (!user || user->password != sign::urlDecode(p.get("p"))) {
        reply::signOn(res, 400, "用户名或密码错误");
        return;
    }
    Json::Value extra;
    // The user's flow decides the answer. Frozen gives 403, SmsCode gives 201 with an "sms"
    // session, QrCode gives 203 with a "qr" session, and BindMobile without a mobile gives 202
    // with a "bind" session. A BindMobile user who already has a mobile, and a Direct user, are
    // signed in at once.
    switch (user->flow) {
    case SignInFlow::Frozen:
        reply::signOn(res, 403, "账号已被冻结,请联系客服");
        return;
    case SignInFlow::SmsCode:
        extra["sessionId"] = ctx.admin.newSession(user->account, "sms");
        reply::signOn(res, 201, "需要短信验证", extra);
        return;
    case SignInFlow::QrCode:
        extra["sessionId"] = ctx.admin.newSession(user->account, "qr");
        reply::signOn(res, 203, "需要扫码验证", extra);
        return;
    case SignInFlow::BindMobile:
        if (user->mobile.empty()) {
            extra["sessionId"] = ctx.admin.newSession(user->account, "bind");
            reply::signOn(res, 202, "请绑定手机号", extra);
            return;
        }
        break;
    case SignInFlow::Direct:
        break;
    }
    signInOk(ctx, res, *user);
}

void smsFlows(Router &router, Context &ctx)
{
    addSigned(router, ctx, "/sso/pc/pc-sms-code", [&ctx](const sign::Params &p, Response &res) {
        // The sessionId from password sign-in leads back to the account. A missing session, or a
        // user no longer in the store, gives 405.
        const auto session = ctx.admin.session(p.get("sessionId"));
        const auto user = session ? ctx.store.userByAccount(session->account) : std::nullopt;
        if (!user) {
            reply::signOn(res, 405, "会话已失效,请重新登录");
        } else if (user->mobile.empty()) {
            reply::signOn(res, 201, "请先绑定手机号");
        } else {
            // The record holds the mobile, the code, the purpose "login", the account and the send
            // time in epoch milliseconds.
            ctx.admin.sendSms({user->mobile, smsCode(), "login", user->account, nowMs()});
            reply::signOn(res, 200, "验证码已发送");
        }
    });
    addSigned(router, ctx, "/sso/pc/pc-lg-nx", [&ctx](const sign::Params &p, Response &res) {
        const auto session = ctx.admin.session(p.get("sessionId"));
        const auto user = session ? ctx.store.userByAccount(session->account) : std::nullopt;
        if (!user) {
            reply::signOn(res, 405, "会话已失效,请重新登录");
            return;
        }
        if (user->mobile.empty()) {
            reply::signOn(res, 202, "请绑定手机号", Json::Value());
            return;
        }
        const auto sms = ctx.admin.lastSms(user->mobile);
        // The code must equal the one lastSms returns for the user's mobile; with no record the
        // answer is 406.
        if (!sms || sms->code != p.get("smsCode")) {
            reply::signOn(res, 406, "验证码错误");
            return;
        }
        signInOk(ctx, res, *user);
    });
}

void bindingFlows(Router &router, Context &ctx)
{
    addSigned(router, ctx, "/sso/pc/validate-mobile", [&ctx](const sign::Params &p, Response &res) {
        const std::string mobile = p.get("mobile");
        // Requires exactly eleven ASCII digits with a leading 1; anything else gives 700, and a
        // mobile already bound to an account gives 306.
        if (mobile.size() != 11 || !isDigits(mobile) || mobile[0] != '1') {
            reply::signOn(res, 700, "手机号码格式不正确");
        } else if (ctx.store.userByMobile(mobile)) {
            reply::signOn(res, 306, "该手机号已被其他账号绑定");
        } else {
            Json::Value extra;
            // The validation ticket stands for the checked mobile. send-sms-code and bind-m get
            // the mobile back from this ticket rather than taking a mobile sent again.
            extra["ticket"] = ctx.admin.newValidation(mobile);
            reply::signOn(res, 200, "手机号可以绑定", extra);
        }
    });
    addSigned(router, ctx, "/sso/pc/send-sms-code", [&ctx](const sign::Params &p, Response &res) {
        const std::string mobile = ctx.admin.validatedMobile(p.get("ticket"));
        if (mobile.empty()) {
            reply::signOn(res, 407, "校验已失效,请重新获取");
            return;
        }
        // Binding codes carry the purpose "bind" and no account.
        ctx.admin.sendSms({mobile, smsCode(), "bind", {}, nowMs()});
        reply::signOn(res, 200, "验证码已发送");
    });
    addSigned(router, ctx, "/sso/pc/bind-m", [&ctx](const sign::Params &p, Response &res) {
        const std::string mobile = ctx.admin.validatedMobile(p.get("ticket"));
        const auto session = ctx.admin.session(p.get("sessionId"));
        auto user = session ? ctx.store.userByAccount(session->account) : std::nullopt;
        const auto sms = mobile.empty() ? std::nullopt : ctx.admin.lastSms(mobile);
        // Checks run in this order: session and ticket (405), then the code (406), then whether
        // the mobile has been bound to another account since validate-mobile (306).
        if (!user || mobile.empty()) {
            reply::signOn(res, 405, "会话已失效,请重新登录");
        } else if (!sms || sms->code != p.get("smsCode")) {
            reply::signOn(res, 406, "验证码错误");
        } else if (ctx.store.userByMobile(mobile)) {
            reply::signOn(res, 306, "该手机号已被其他账号绑定");
        } else {
            // The new mobile reaches the store only through putUser, and the validation ticket is
            // ended afterwards.
            user->mobile = mobile;
            ctx.store.putUser(*user);
            ctx.admin.endValidation(p.get("ticket"));
            reply::signOn(res, 200, "绑定成功");
        }
    });
}

void qrFlows(Router &router, Context &ctx)
{
    addSigned(router, ctx, "/sso/pc-thr/code-url", [&ctx](const sign::Params &p, Response &res) {
        // "timestrap" must be all digits; its value is not used beyond that.
        if (!isDigits(p.get("timestrap"))) {
            reply::signOn(res, 400, "参数错误");
            return;
        }
        Json::Value extra;
        extra["ticket"] = ctx.admin.newQrCode();
        // returnUrl is the picture route below, which reads tk and width from its signed query.
        extra["returnUrl"] = ctx.url("/sso/pc-thr/qrcode");
        reply::signOn(res, 200, "", extra);
    });
    router.exact("/sso/pc-thr/qrcode", [&ctx](const Call &call, Response &res) {
        // The picture address is signed like a form, but its text is the query string rather than
        // the body.
        const sign::Checked checked = sign::checkSignedForm(call.query, ctx.options.signingKey);
        if (!checked.ok) {
            reply::badSignature(res, checked.reason);
            return;
        }
        const std::string tk = checked.params.get("tk");
        if (!ctx.admin.qrCode(tk)) {
            res.status = 404;
            return;
        }
        // Width is clamped to 64..1024: a missing or non-numeric width reads as 0 and becomes 64,
        // and 5000 becomes 1024.
        const int width = std::clamp(std::atoi(checked.params.get("width").c_str()), 64, 1024);
        // The QR code carries the scan page address with the ticket appended.
        res.set_content(pictures::qrPng(ctx.url("/sso/pc-thr/scan?tk=" + tk), width), "image/png");
    });
    addSigned(router, ctx, "/sso/pc-thr/pc-lrs", [&ctx](const sign::Params &p, Response &res) {
        const auto code = ctx.admin.qrCode(p.get("ticket"), true);
        if (!code) {
            reply::signOn(res, 508, "二维码已失效");
            return;
        }
        // Polling maps the code's state to a status: 100 waiting, 666 with the avatar address as
        // the message, 601 cancelled, and 508 expired or consumed. Only Confirmed goes on to sign
        // in.
        switch (code->state) {
        case QrState::Waiting:
            reply::signOn(res, 100, "等待扫码");
            return;
        case QrState::Scanned:
            reply::signOn(res, 666, code->avatarUrl);
            return;
        case QrState::Cancelled:
            reply::signOn(res, 601, "已取消登录");
            return;
        case QrState::Expired:
        case QrState::Consumed:
            reply::signOn(res, 508, "二维码已失效");
            return;
        case QrState::Confirmed:
            break;
        }
        // A confirmed code with no account signs in the main demo account.
        const auto user = ctx.store.userByAccount(code->account.empty() ? demo::kMainAccount : code->account);
        if (!user) {
            reply::signOn(res, 508, "二维码已失效");
            return;
        }
        signInOk(ctx, res, *user);
    });
}

bool isHttpUrl(const std::string &url)
{
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.starts_with("http://") || lower.starts_with("https://");
}

// The page opener: checks the signature and the ticket, starts a browser session and goes on to "rl".
void pageOpener(const Call &call, Response &res, Context &ctx)
{
    const sign::Checked checked = sign::checkSignedForm(call.query, ctx.options.signingKey);
    if (!checked.ok) {
        reply::html(res, "签名校验失败", "<p>" + reply::escapeHtml(checked.reason) + "</p>", 403);
        return;
    }
    const std::string target = checked.params.get("rl");
    std::string userId;
    const TicketState state = ctx.store.ticketState(checked.params.get("tc"), &userId);
    // The ticket must be valid and belong to the user named by "ud"; an expired ticket and another
    // user's ticket both give 401.
    if (state != TicketState::Valid || userId != checked.params.get("ud")) {
        reply::html(res, "登录已失效", "<p>请重新登录青禾直播课堂。</p>", 401);
        return;
    }
    // The target is checked only after the ticket, and only for an http or https scheme.
    if (!isHttpUrl(target)) {
        reply::html(res, "地址无效", "<p>只能打开 http 或 https 地址。</p>", 400);
        return;
    }
    // A browser session for the ticket's user goes into an HttpOnly cookie that comes with the
    // redirect to the target.
    res.set_header("Set-Cookie", "kelo_session=" + ctx.admin.newWebSession(userId) + "; Path=/; HttpOnly");
    res.set_redirect(target, 302);
}

std::string formPage(const std::string &action, const std::string &extraField)
{
    // action is inserted unescaped; both callers pass fixed paths.
    return "<form method=\"post\" action=\"" + action
        + "\"><p>账号 <input name=\"m\"></p><p>密码 <input name=\"p\" type=\"password\"></p>" + extraField
        + "<p><button type=\"submit\">提交</button></p></form>";
}

void pages(Router &router, Context &ctx)
{
    router.exact("/sso/g-p/web/register", [&ctx](const Call &call, Response &res) {
        // Any method other than POST shows the form.
        if (call.req.method != "POST") {
            reply::html(res, "注册青禾账号", formPage("/sso/g-p/web/register", ""));
            return;
        }
        const std::string account = call.param("m");
        if (account.empty() || call.param("p").empty() || ctx.store.userByAccount(account)) {
            reply::html(res, "注册失败", "<p>账号已存在或信息不完整。</p>", 400);
            return;
        }
        DemoUser user;
        user.account = account;
        user.password = call.param("p");
        // New ids count up from 20000 by the number of stored users: with five users, the new id
        // is "20005".
        user.userId = std::to_string(20000 + ctx.store.users().size());
        user.nick = "新学员";
        user.variant = "novip";
        ctx.store.putUser(user);
        reply::html(res, "注册成功", "<p>账号 " + reply::escapeHtml(account) + " 已注册，请回到客户端登录。</p>");
    });
    router.exact("/sso/g-p/web/changeAll", [&ctx](const Call &call, Response &res) {
        if (call.req.method != "POST") {
            reply::html(res, "找回密码", formPage("/sso/g-p/web/changeAll", "<p>（输入新密码）</p>"));
            return;
        }
        auto user = ctx.store.userByAccount(call.param("m"));
        if (!user || call.param("p").empty()) {
            reply::html(res, "修改失败", "<p>账号不存在。</p>", 400);
            return;
        }
        user->password = call.param("p");
        ctx.store.putUser(*user);
        reply::html(res, "密码已修改", "<p>请回到客户端用新密码登录。</p>");
    });
    router.exact("/sso/pc-thr/scan", [](const Call &, Response &res) {
        reply::html(res, "青禾课堂APP", "<p>请使用青禾课堂APP扫描此二维码。</p>");
    });
    router.exact("/sso/", [](const Call &, Response &res) { reply::html(res, "青禾直播课堂", "<p>欢迎使用青禾直播课堂。</p>"); });
}

} // namespace

Json::Value signInResult(Context &ctx, const DemoUser &user)
{
    Json::Value extra;
    // Each sign-in issues a new ticket with the configured lifetime in seconds.
    extra["ticket"] = ctx.store.issueTicket(user.userId, ctx.options.ticketLifetimeSeconds);
    if (!user.imAccount.empty()) {
        // A fresh token is set on the IM account at each sign-in and is returned with the app key
        // under "data". Users without an IM account get only the ticket.
        const std::string token = crypto::randomHex(16);
        ctx.im->setAccount(user.imAccount, token);
        extra["data"]["appKey"] = ctx.im->appKey();
        extra["data"]["token"] = token;
        extra["data"]["account"] = user.imAccount;
    }
    return extra;
}

void provisionIm(Context &ctx)
{
    // Only users of variant "full" join the teams, each with member value 0, but every user with
    // an IM account gets a name card.
    std::vector<ImTeamMember> students;
    for (const DemoUser &user : ctx.store.users()) {
        if (user.imAccount.empty())
            continue;
        if (user.variant == "full")
            students.push_back({user.imAccount, 0});
        Json::Value card;
        card["name"] = user.nick;
        card["icon"] = user.picUrl;
        card["sign"] = user.sign;
        ctx.im->setNameCard(user.imAccount, json::write(card));
    }
    for (const Json::Value &team : ctx.store.documents("teamlist", "full")) {
        const std::string teamId = team["teamId"].asString();
        // Each team lists its "admin_" account with value 1 first, then the students, then its
        // managers with value 2.
        std::vector<ImTeamMember> members{{"admin_" + teamId, 1}};
        members.insert(members.end(), students.begin(), students.end());
        for (const Json::Value &m : team["managers"]) {
            const std::string account = m["account"].asString();
            members.push_back({account, 2});
            Json::Value card;
            card["name"] = m["name"];
            card["icon"] = ctx.url("/pic/avatar/" + account + ".png");
            // Managers whose name ends with that suffix get an extra "expand" member in their
            // card.
            if (m["name"].asString().ends_with(":管家"))
                card["expand"] = R"({"qq":"800012345"})";
            ctx.im->setNameCard(account, json::write(card));
        }
        Json::Value custom;
        custom["className"] = team["classTypeName"].asString() + " " + team["classNo"].asString();
        custom["linkAddress"] = ctx.url("/web/promo/" + teamId);
        // picUrl is a relative path, while linkAddress is a full devserver address.
        custom["picUrl"] = "promo/" + teamId + ".png";
        ctx.im->setTeam(teamId, team["name"].asString(), json::write(custom), members);
    }
}

void resetDemoUsers(Context &ctx)
{
    // Each demo user built from ctx.base is put back into the store.
    for (const DemoUser &user : demo::users(ctx.base))
        ctx.store.putUser(user);
}

void registerSignOn(Router &router, Context &ctx)
{
    addSigned(router, ctx, "/sso/pc/pc-lg", [&ctx](const sign::Params &p, Response &res) { passwordSignIn(ctx, p, res); });
    smsFlows(router, ctx);
    bindingFlows(router, ctx);
    qrFlows(router, ctx);
    // Logout revokes the ticket and answers 200 without checking whether the ticket was known.
    addSigned(router, ctx, "/sso/pc/pc-lo", [&ctx](const sign::Params &p, Response &res) {
        ctx.store.revokeTicket(p.get("ticket"));
        reply::signOn(res, 200, "退出成功");
    });
    // The page opener checks its query rather than a body, so it is registered directly instead of
    // through addSigned.
    router.exact("/sso/uc/pc-op-web", [&ctx](const Call &call, Response &res) { pageOpener(call, res, ctx); });
    pages(router, ctx);
}

} // namespace kelo::devserver
