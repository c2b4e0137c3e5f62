#pragma once

#include "devserver/Router.h"

#include <json/value.h>

#include <httplib.h>

#include <string>

namespace kelo::devserver::reply {

void json(httplib::Response &res, const Json::Value &value, int status = 200);
// The client-API envelope: "success", "message", "result".
void api(httplib::Response &res, int code, const std::string &message, Json::Value result = Json::Value());
inline void ok(httplib::Response &res, Json::Value result) { api(res, 200, "", std::move(result)); }
// The sign-on envelope: "status" as text, "message", and any further members of `extra`.
void signOn(httplib::Response &res, int status, const std::string &message, Json::Value extra = Json::Value());
// A refused signature: HTTP 403 and the sign-on envelope.
void badSignature(httplib::Response &res, const std::string &reason);

std::string escapeHtml(const std::string &text);
void html(httplib::Response &res, const std::string &title, const std::string &bodyHtml, int status = 200);

// Serves a file with HEAD, a single byte range (206 and Content-Range, 416 when unsatisfiable) and the
// call's fault (ignored range, truncated body, connection dropped after some bytes).
void file(const Call &call, httplib::Response &res, const std::string &path, const std::string &contentType);

std::string contentTypeOf(const std::string &name);

} // namespace kelo::devserver::reply
