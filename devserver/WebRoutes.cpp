/*
 * Registers the devserver's tracking endpoints, the courseware report endpoint and a set of
 * placeholder web pages on the router. Tracking posts accept either a signed query checked with
 * the configured signing key, or an unsigned short form that must carry a named parameter. The
 * courseware report carries its signed fields inside a Base64-encoded JSON object. Each page
 * echoes the requested path and query, and names the user behind the browser's session cookie when
 * there is one.
 */
#include "devserver/Reply.h"
#include "devserver/Routes.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"

namespace kelo::devserver {

namespace {

using httplib::Response;

// A match counts only at the start of the header or after a space or ';', so "xkelo_session=" is
// skipped; for "a=1; kelo_session=abc; b=2" it returns "abc", and it returns empty when the name
// is absent.
std::string cookieValue(const httplib::Request &req, const std::string &name)
{
    const std::string header = req.get_header_value("Cookie");
    const std::string key = name + "=";
    size_t pos = 0;
    while ((pos = header.find(key, pos)) != std::string::npos) {
        if (pos == 0 || header[pos - 1] == ' ' || header[pos - 1] == ';') {
            const size_t end = header.find(';', pos);
            return header.substr(pos + key.size(), end == std::string::npos ? std::string::npos : end - pos - key.size());
        }
        // The match was the tail of a longer name; searching continues past it.
        pos += key.size();
    }
    return {};
}

// A web page of the service: says what was opened and who the browser session belongs to.
void page(Context &ctx, const Call &call, Response &res, const std::string &title)
{
    const std::string userId = ctx.admin.webSessionUser(cookieValue(call.req, "kelo_session"));
    // When the session gives no user id, the store is not queried and the page shows the
    // signed-out line.
    const auto user = userId.empty() ? std::nullopt : ctx.store.userById(userId);
    // The path, query, nick and userId all come from outside, so each is HTML-escaped before it is
    // inserted.
    std::string body = "<p>页面: <code>" + reply::escapeHtml(call.req.path) + "</code></p>";
    if (!call.query.empty())
        body += "<p>参数: <code>" + reply::escapeHtml(call.query) + "</code></p>";
    body += user ? "<p>已登录: " + reply::escapeHtml(user->nick) + " (" + reply::escapeHtml(user->userId) + ")</p>"
                 : std::string("<p>未登录</p>");
    reply::html(res, title, body);
}

// The tracking posts: signed ("…&signature=") or the short form without a signature.
void track(Context &ctx, const Call &call, Response &res, const char *nameKey)
{
    Json::Value answer;
    // The signed form is chosen whenever "signature=" appears anywhere in the query; only then is
    // userId taken from the verified parameters.
    if (call.query.find("signature=") != std::string::npos) {
        const sign::Checked checked = sign::checkSignedQuery(call.query, ctx.options.signingKey);
        if (!checked.ok) {
            reply::badSignature(res, checked.reason);
            return;
        }
        answer["form"] = "signed";
        answer["userId"] = checked.params.get("userId");
    } else {
        // The login route passes nullptr, so its unsigned form is always rejected with 400.
        if (!nameKey || !call.params.has(nameKey)) {
            reply::api(res, 400, "缺少签名");
            return;
        }
        answer["form"] = "short";
        answer["userId"] = call.param("userId");
        answer[nameKey] = call.param(nameKey);
    }
    reply::api(res, 200, "", answer);
}

// The rule service's courseware report: {"track": Base64 of {…, "signature"}}.
void coursewareReport(Context &ctx, const Call &call, Response &res)
{
    const auto outer = json::parseObject(call.body());
    // Fails with 400 when the body is not a JSON object or its "track" field does not decode to
    // one.
    const auto inner = outer ? json::parseObject(crypto::unbase64(json::textOf(*outer, "track"))) : std::nullopt;
    if (!inner) {
        reply::api(res, 400, "参数错误");
        return;
    }
    // The signed text is rebuilt from five fields in this fixed order and format, which must match
    // what the sender signed.
    const std::vector<std::string> parts = {
        "scheduleSerialNum=" + json::textOf(*inner, "scheduleSerialNum"),
        "lectureSerialNum=" + json::textOf(*inner, "lectureSerialNum"),
        "currentScheduleId=" + std::to_string(json::int64Of(*inner, "currentScheduleId")),
        "isStandardClass=" + std::to_string(json::intOf(*inner, "isStandardClass")),
        "userId=" + json::textOf(*inner, "userId"),
    };
    if (sign::signatureOf(parts, ctx.options.signingKey) != json::textOf(*inner, "signature")) {
        reply::badSignature(res, "signature mismatch");
        return;
    }
    reply::api(res, 200, "");
}

} // namespace

void registerWeb(Router &router, Context &ctx)
{
    // Every handler captures ctx by reference, so the Context must outlive the router.
    router.exact("/track/trackLogin/add", [&ctx](const Call &call, Response &res) { track(ctx, call, res, nullptr); });
    router.exact("/track/trackClassCoursePptDownload/add",
                 [&ctx](const Call &call, Response &res) { track(ctx, call, res, "pptName"); });
    router.exact("/track/trackClassCourseVideoDownload/add",
                 [&ctx](const Call &call, Response &res) { track(ctx, call, res, "videoName"); });
    router.exact("/ai/rule/api/downloadCourseware/000000001",
                 [&ctx](const Call &call, Response &res) { coursewareReport(ctx, call, res); });
    const std::pair<const char *, const char *> pages[] = {
        {"/web", "青禾官网"},   {"/tk/", "青禾题库"},      {"/tiku/", "题库"},        {"/bang/", "答疑社区"},
        {"/uc/", "在线教材"},        {"/live/room/", "直播教室"}, {"/live/replay/", "课程回放"}, {"/login/", "登录中心"},
        {"/node/", "消息中心"},      {"/help/", "帮助中心"},   {"/home/", "青禾官网首页"}, {"/allcourse/", "全部课程"},
        {"/vp/", "视频播放"},
    };
    for (const auto &[prefix, title] : pages)
        router.prefix(prefix, [&ctx, title = std::string(title)](const Call &call, Response &res) {
            page(ctx, call, res, title);
        });
    router.exact("/", [&ctx](const Call &call, Response &res) { page(ctx, call, res, "kelo-devserver"); });
}

} // namespace kelo::devserver
