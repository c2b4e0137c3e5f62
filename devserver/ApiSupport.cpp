/*
 * Helpers shared by the client-API routes. They look up the calling user, strip bookkeeping
 * members, page lists, and turn stored course and chapter documents into the shapes sent on the
 * wire. addUserRoute wraps a handler so that it runs only after user() has found the "userId"
 * user; when there is no such user, user() writes the 401 itself. course() works out each course's
 * status and addresses from its hidden "_start", "_end" and "_liveUrl" members at request time.
 * classChapter() groups those courses under their class's chapters using each course's "_chapter"
 * member.
 */
#include "devserver/ApiSupport.h"

#include "devserver/DemoData.h"
#include "devserver/Reply.h"

#include <map>

namespace kelo::devserver::api {

std::optional<DemoUser> user(Context &ctx, const Call &call, httplib::Response &res)
{
    // The user is looked up again on every call. When it is missing, the 401 is written here, and
    // the empty optional tells the caller to write nothing more.
    auto found = ctx.store.userById(call.param("userId"));
    if (!found)
        reply::api(res, 401, "用户不存在");
    return found;
}

bool offline(const DemoUser &user, httplib::Response &res)
{
    // Only the "offline" variant is turned away; every other variant returns false with the
    // response untouched.
    if (user.variant != "offline")
        return false;
    reply::api(res, 204, "网络异常,请稍后重试");
    return true;
}

Json::Value wire(const Json::Value &doc)
{
    // Arrays, scalars and null come back unchanged. Only top-level members are filtered, so nested
    // objects keep their "_" members.
    if (!doc.isObject())
        return doc;
    Json::Value out(Json::objectValue);
    for (const std::string &name : doc.getMemberNames())
        if (!name.starts_with("_"))
            out[name] = doc[name];
    return out;
}

Json::Value array(const std::vector<Json::Value> &docs)
{
    Json::Value list(Json::arrayValue);
    for (const Json::Value &d : docs)
        list.append(wire(d));
    return list;
}

std::vector<Json::Value> page(const std::vector<Json::Value> &all, int pageNo, int pageSize)
{
    // With 25 documents and pageSize 10, page 2 covers 20 to 25 (clamped by min) and page 3 would
    // start at 30, past the end, so it is empty. A negative pageNo or a pageSize of zero or less
    // is also empty.
    if (pageNo < 0 || pageSize <= 0 || size_t(pageNo) * size_t(pageSize) >= all.size())
        return {};
    const size_t first = size_t(pageNo) * size_t(pageSize);
    const size_t last = std::min(all.size(), first + size_t(pageSize));
    return {all.begin() + std::ptrdiff_t(first), all.begin() + std::ptrdiff_t(last)};
}

Json::Value course(const Json::Value &doc, std::time_t now, const std::string &base)
{
    Json::Value c = wire(doc);
    const std::time_t start = std::time_t(doc["_start"].asInt64());
    const std::time_t end = std::time_t(doc["_end"].asInt64());
    // Status is 0 before the start, 1 from the start up to but not including the end, and 2 from
    // the end on. With a start of 10:00 and an end of 11:30, a now of exactly 11:30 already gives
    // 2.
    const int status = now < start ? 0 : now < end ? 1 : 2;
    const std::string id = std::to_string(doc["courseId"].asInt());
    c["courseStatus"] = status;
    c["courseDate"] = demo::dateText(start);
    c["courseStartTime"] = demo::clockText(start);
    c["courseEndTime"] = demo::clockText(end);
    // Without "_liveUrl" the address is empty whatever the status. Otherwise an ended course
    // points at the replay path and any other course at the room path, each under base plus the
    // course id.
    c["liveUrl"] = !doc["_liveUrl"].asBool() ? "" : status == 2 ? base + "/live/replay/" + id : base + "/live/room/" + id;
    if (status != 2) { // a replay exists only once the course has ended
        c["liveDownUrl"] = "";
        c["liveDownId"] = "";
    }
    return c;
}

std::optional<Json::Value> findClass(Context &ctx, const DemoUser &user, int classId)
{
    // A linear scan of the classes stored for the user's variant; the first class with a matching
    // id wins.
    for (const Json::Value &c : ctx.store.documents("class", user.variant))
        if (c["classId"].asInt() == classId)
            return c;
    return std::nullopt;
}

std::optional<Json::Value> courseById(Context &ctx, int courseId)
{
    // course ids are the class id times 1000 plus the course's number
    return ctx.store.document("course", std::to_string(courseId / 1000), courseId);
}

Json::Value classChapter(Context &ctx, int classId, const Json::Value &klass, std::time_t now)
{
    Json::Value cc(Json::objectValue);
    cc["classFenqiIndex"] = klass["_fenqi"].asInt();
    cc["payUrl"] = klass["_payUrl"].asString();
    cc["dropOut"] = klass["_dropOut"].asBool();
    cc["classExpire"] = klass["_expire"].asBool();
    cc["isSuspend"] = klass["_suspend"].asInt();
    cc["currentTime"] = demo::dateTimeText(now);
    cc["chapterList"] = Json::Value(Json::arrayValue);
    const std::string owner = std::to_string(classId);
    // Maps each chapterId to its position in chapterList, so each course can be put into its
    // chapter in one pass.
    std::map<int, Json::ArrayIndex> indexOf;
    for (const Json::Value &ch : ctx.store.documents("chapter", owner)) {
        Json::Value chapter = ch;
        chapter["courseList"] = Json::Value(Json::arrayValue);
        indexOf[ch["chapterId"].asInt()] = cc["chapterList"].size();
        cc["chapterList"].append(std::move(chapter));
    }
    // The reference is taken only after the chapter loop, so it is not held while chapterList is
    // still being appended to.
    Json::Value &chapters = cc["chapterList"];
    for (const Json::Value &doc : *ctx.store.sharedDocuments("course", owner)) {
        auto it = indexOf.find(doc["_chapter"].asInt());
        // A course whose "_chapter" names no chapter of this class is left out of the answer.
        if (it != indexOf.end())
            chapters[it->second]["courseList"].append(course(doc, now, ctx.base));
    }
    return cc;
}

void addUserRoute(Router &router, Context &ctx, const std::string &path, UserHandler handler)
{
    // ctx is captured by reference, so the Context must outlive the router. The handler is moved
    // into the closure.
    router.exact("/NPcClient/" + path, [&ctx, handler = std::move(handler)](const Call &call, httplib::Response &res) {
        if (const auto found = user(ctx, call, res))
            handler(*found, call, res);
    });
}

std::time_t now()
{
    return std::time(nullptr);
}

int intParam(const Call &call, const char *key)
{
    // atoi gives 0 for a missing or non-numeric parameter, so a request without "pageNo" gets the
    // first page.
    return std::atoi(call.param(key).c_str());
}

} // namespace kelo::devserver::api
