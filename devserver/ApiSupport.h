#pragma once

#include "devserver/Context.h"
#include "devserver/Router.h"

#include <json/value.h>

#include <ctime>
#include <functional>
#include <optional>
#include <vector>

// Shared pieces of the client-API routes.
namespace kelo::devserver::api {

// The user named by "userId", or an answer of 401 already given.
std::optional<DemoUser> user(Context &ctx, const Call &call, httplib::Response &res);
// The "offline" demo user's lists answer 204; true when that answer was given.
bool offline(const DemoUser &user, httplib::Response &res);

// A copy without the members that start with "_" (the demo's own bookkeeping).
Json::Value wire(const Json::Value &doc);
Json::Value array(const std::vector<Json::Value> &docs);
// One page of a list; a page beyond the end is empty.
std::vector<Json::Value> page(const std::vector<Json::Value> &all, int pageNo, int pageSize);

// A course with its state, times and addresses as of `now`.
Json::Value course(const Json::Value &doc, std::time_t now, const std::string &base);
// The class of the user's demo data with this id, or nothing.
std::optional<Json::Value> findClass(Context &ctx, const DemoUser &user, int classId);
std::optional<Json::Value> courseById(Context &ctx, int courseId);
// "classChapter" of a class: the class-level state and the chapters with their courses.
Json::Value classChapter(Context &ctx, int classId, const Json::Value &klass, std::time_t now);

// A route under "/NPcClient/" that needs the user named by "userId".
using UserHandler = std::function<void(const DemoUser &, const Call &, httplib::Response &)>;
void addUserRoute(Router &router, Context &ctx, const std::string &path, UserHandler handler);

std::time_t now();
int intParam(const Call &call, const char *key);

} // namespace kelo::devserver::api
