/*
 * Answers the learning part of the client API (class list, course lists, month and day calendars,
 * homework status, replay addresses, materials, audits and upgrades) from the documents in the
 * demo store. Handlers read collections from ctx.store, keyed by the user's variant or by a class
 * id, shape them into the JSON the client expects and compare times against api::now(). Routes
 * added through api::addUserRoute receive a DemoUser; the homework routes are exact paths under
 * /NPcClient/course/ and see no user. Every lambda captures the Context by reference, so it must
 * outlive the router.
 */
#include "devserver/ApiSupport.h"
#include "devserver/DemoData.h"
#include "devserver/Reply.h"
#include "devserver/Routes.h"
#include "platform/base/Json.h"

#include <map>

namespace kelo::devserver {

namespace {

using httplib::Response;

// Classes whose course list is shown (no panel replaces it): they fill the calendar.
bool listsCourses(const Json::Value &klass)
{
    // A class counts only when not expired, not suspended and not dropped out, and its _fenqi is 0
    // or 303; any other _fenqi keeps its courses off the calendar.
    const int fenqi = klass["_fenqi"].asInt();
    return !klass["_expire"].asBool() && klass["_suspend"].asInt() == 0 && !klass["_dropOut"].asBool()
        && (fenqi == 0 || fenqi == 303);
}

void classList(Context &ctx, const DemoUser &user, Response &res)
{
    // When api::offline reports true, nothing more is written here.
    if (api::offline(user, res))
        return;
    Json::Value result(Json::objectValue);
    // The "novip" variant gets vipInfo false, an empty skuCode and no classList field at all.
    if (user.variant == "novip") {
        result["vipInfo"] = false;
        result["skuCode"] = "";
        reply::ok(res, result);
        return;
    }
    result["vipInfo"] = true;
    result["skuCode"] = std::to_string(user.skuCode);
    // Classes are the store documents of the user's variant, so users sharing a variant see the
    // same classes.
    result["classList"] = api::array(ctx.store.documents("class", user.variant));
    reply::ok(res, result);
}

void courseList(Context &ctx, const DemoUser &user, const Call &call, Response &res)
{
    const int classId = api::intParam(call, "classId");
    // A class id that does not resolve for this user gives 404 before any chapter is built.
    const auto klass = api::findClass(ctx, user, classId);
    if (!klass) {
        reply::api(res, 404, "班级不存在");
        return;
    }
    Json::Value result;
    result["classChapter"] = api::classChapter(ctx, classId, *klass, api::now());
    reply::ok(res, std::move(result));
}

void monthCourses(Context &ctx, const DemoUser &user, const Call &call, Response &res)
{
    // Zero-pads the month, so year 1 and mouth 3 give "1-03-"; course dates are matched against
    // this prefix.
    const std::string prefix = std::to_string(api::intParam(call, "year")) + "-"
        + (api::intParam(call, "mouth") < 10 ? "0" : "") + std::to_string(api::intParam(call, "mouth")) + "-";
    // Keyed by date text, so each date appears once and days come out in the map's string order.
    std::map<std::string, Json::Value> byDate;
    for (const Json::Value &klass : ctx.store.documents("class", user.variant)) {
        if (!listsCourses(klass))
            continue;
        const int classId = klass["classId"].asInt();
        // A class's courses are the "course" documents stored under its id as text.
        for (const Json::Value &doc : ctx.store.documents("course", std::to_string(classId))) {
            const std::string date = demo::dateText(std::time_t(doc["_start"].asInt64()));
            if (!date.starts_with(prefix))
                continue;
            Json::Value item;
            item["classCourseId"] = doc["courseId"];
            item["classDate"] = date;
            item["classId"] = classId;
            // Class 109 answers a null classStudentId; every other class copies its own.
            item["classStudentId"] = classId == 109 ? Json::Value() : klass["classStudentId"];
            // Appending to a null Json::Value turns it into an array.
            byDate[date].append(item);
        }
    }
    Json::Value result;
    result["dateCourseList"] = Json::Value(Json::arrayValue);
    for (auto &[date, courses] : byDate) {
        Json::Value day;
        day["courseDate"] = date;
        day["courseList"] = courses;
        result["dateCourseList"].append(day);
    }
    reply::ok(res, result);
}

void dayCourses(Context &ctx, const DemoUser &user, const Call &call, Response &res)
{
    // The request carries a JSON object in the "json" parameter whose "courses" array lists
    // classCourseId and classId pairs.
    const auto query = json::parseObject(call.param("json"));
    Json::Value result;
    result["classInfoCourses"] = Json::Value(Json::arrayValue);
    // Unparsable input gives 400 before any course is read.
    if (!query) {
        reply::api(res, 400, "参数错误");
        return;
    }
    for (const Json::Value &item : json::arrayOf(*query, "courses")) {
        const auto doc = api::courseById(ctx, json::intOf(item, "classCourseId"));
        const auto klass = api::findClass(ctx, user, json::intOf(item, "classId"));
        // Pairs naming an unknown course or class are skipped, so the answer may hold fewer
        // entries than asked.
        if (!doc || !klass)
            continue;
        Json::Value course = api::course(*doc, api::now(), ctx.base);
        // The chapter is matched on the course's _chapter; with no match the course has no chapter
        // fields, and with several matches the last one wins.
        for (const Json::Value &ch : ctx.store.documents("chapter", std::to_string((*klass)["classId"].asInt())))
            if (ch["chapterId"] == (*doc)["_chapter"]) {
                course["chapterId"] = ch["chapterId"];
                course["chapterName"] = ch["chapterName"];
            }
        Json::Value entry;
        entry["classTypeName"] = (*klass)["classTypeName"];
        entry["classNo"] = (*klass)["classNo"];
        entry["classPayUrl"] = (*klass)["_payUrl"];
        // A _fenqi of 300 or above sets haveFenqi, so 303 gives true and 0 gives false;
        // classFenqiIndex carries the raw value.
        entry["haveFenqi"] = (*klass)["_fenqi"].asInt() >= 300;
        entry["classFenqiIndex"] = (*klass)["_fenqi"];
        entry["classPcCourse"] = course;
        result["classInfoCourses"].append(entry);
    }
    reply::ok(res, result);
}

void homeworkRoutes(Router &router, Context &ctx)
{
    router.exact("/NPcClient/course/findFinishStatus", [&ctx](const Call &call, Response &res) {
        const auto doc = api::courseById(ctx, api::intParam(call, "courseId"));
        if (!doc) {
            reply::api(res, 404, "课程不存在");
            return;
        }
        // The data is 1 once the course's end time has passed, else 0.
        reply::ok(res, Json::Value(api::now() >= std::time_t((*doc)["_end"].asInt64()) ? 1 : 0));
    });
    router.exact("/NPcClient/course/aiHomeWork", [&ctx](const Call &call, Response &res) {
        const auto doc = api::courseById(ctx, api::intParam(call, "courseId"));
        // A known course answers 200 with its _ai; an unknown one answers 404 with null data.
        reply::api(res, doc ? 200 : 404, doc ? "" : "课程不存在", doc ? (*doc)["_ai"] : Json::Value());
    });
    router.exact("/NPcClient/course/getCcLiveDownUrl", [&ctx](const Call &call, Response &res) {
        // The answer is the address itself, as plain text.
        const auto doc = api::courseById(ctx, api::intParam(call, "courseId"));
        // Only a type 1 course after its end gets an address; others get 404 with an empty body,
        // and every qualifying course points at the same replay.ccr.
        if (!doc || (*doc)["type"].asInt() != 1 || api::now() < std::time_t((*doc)["_end"].asInt64())) {
            res.status = 404;
            return;
        }
        res.set_content(ctx.url("/files/replay.ccr"), "text/plain; charset=utf-8");
    });
}

void materialsAndAudits(Router &router, Context &ctx)
{
    api::addUserRoute(router, ctx, "class/classDataList", [&ctx](const DemoUser &, const Call &call, Response &res) {
        // Materials are stored under "classId:dataType", so classId 5 and dataType 2 give the key
        // "5:2"; pageNo and pageSize then pick one page.
        const auto all = ctx.store.documents("material", call.param("classId") + ":" + call.param("dataType"));
        Json::Value result;
        result["classDatas"] = api::array(api::page(all, api::intParam(call, "pageNo"), api::intParam(call, "pageSize")));
        reply::ok(res, result);
    });
    api::addUserRoute(router, ctx, "class/auditClass", [&ctx](const DemoUser &, const Call &call, Response &res) {
        Json::Value result;
        result["auditClasses"] = api::array(ctx.store.documents("audit", call.param("classId")));
        reply::ok(res, result);
    });
    api::addUserRoute(router, ctx, "course/auditCourseList", [&ctx](const DemoUser &, const Call &call, Response &res) {
        const int classId = api::intParam(call, "classId");
        // A class with no chapters is treated as unknown.
        if (ctx.store.documents("chapter", std::to_string(classId)).empty()) {
            reply::api(res, 404, "班级不存在");
            return;
        }
        // An empty value stands in for the class document, unlike courseList, which passes the
        // class it found.
        Json::Value plain;
        Json::Value result;
        result["classChapter"] = api::classChapter(ctx, classId, plain, api::now());
        reply::ok(res, result);
    });
    api::addUserRoute(router, ctx, "class/classUpgrade", [&ctx](const DemoUser &, const Call &call, Response &res) {
        Json::Value result;
        result["classUpgradeList"] = api::array(ctx.store.documents("upgrade", call.param("classId")));
        reply::ok(res, result);
    });
}

} // namespace

void registerLearning(Router &router, Context &ctx)
{
    api::addUserRoute(router, ctx, "class/classList",
                 [&ctx](const DemoUser &user, const Call &, Response &res) { classList(ctx, user, res); });
    api::addUserRoute(router, ctx, "course/courseList",
                 [&ctx](const DemoUser &user, const Call &call, Response &res) { courseList(ctx, user, call, res); });
    api::addUserRoute(router, ctx, "course/mouthCourseList",
                 [&ctx](const DemoUser &user, const Call &call, Response &res) { monthCourses(ctx, user, call, res); });
    api::addUserRoute(router, ctx, "course/dayCourseList",
                 [&ctx](const DemoUser &user, const Call &call, Response &res) { dayCourses(ctx, user, call, res); });
    homeworkRoutes(router, ctx);
    materialsAndAudits(router, ctx);
}

} // namespace kelo::devserver
