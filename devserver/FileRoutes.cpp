/*
 * Serves files over HTTP: stored files under /files/, course replays under /replay/, pattern PNGs
 * under /pic/, uploaded IM attachments at /im/attachments and the update version text. Every
 * handler reaches the shared Context through a reference captured in its lambda, so the Context
 * must outlive the Router. publishUpdate writes an installer and its signature into the file store
 * and then records the version, which the version.txt route reads back to build its answer.
 */
#include "devserver/ApiSupport.h"
#include "devserver/Pictures.h"
#include "devserver/Reply.h"
#include "devserver/Routes.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"

namespace kelo::devserver {

namespace {

using httplib::Response;

// One stored file stands for every replay id the replay engine accepts; its listing supplies the
// size and digest for /info.
constexpr const char *kReplayFile = "replay-sdk.gr";

// The file store may generate a lazy file before returning its path; an unknown name gives 404
// with no body.
void serveStored(Context &ctx, const Call &call, Response &res, const std::string &name)
{
    const auto path = ctx.files.pathOf(name);
    if (!path) {
        res.status = 404;
        return;
    }
    reply::file(call, res, *path, reply::contentTypeOf(name));
}

// The replay of a finished course whose replay comes from the replay engine ("gr" + course id).
std::optional<Json::Value> replayCourse(Context &ctx, const std::string &id)
{
    // Ids without the "gr" prefix never match; for "gr42", atoi reads 42 from the third character
    // on.
    if (!id.starts_with("gr"))
        return std::nullopt;
    const auto doc = api::courseById(ctx, std::atoi(id.c_str() + 2));
    // Only a course of type 2 whose end time has passed qualifies; a running or upcoming course is
    // treated like an unknown one.
    if (!doc || (*doc)["type"].asInt() != 2 || api::now() < std::time_t((*doc)["_end"].asInt64()))
        return std::nullopt;
    return doc;
}

void replay(Context &ctx, const Call &call, Response &res)
{
    // "/replay/gr42/info" leaves "gr42/info", and dropping the five characters of "/info" gives
    // "gr42".
    std::string id = call.path.substr(std::string("/replay/").size());
    const bool info = id.ends_with("/info");
    if (info)
        id.resize(id.size() - 5);
    const auto course = replayCourse(ctx, id);
    if (!course) {
        reply::json(res, Json::Value("no such replay"), 404);
        return;
    }
    // Without /info the bytes are the same stored file whatever the course.
    if (!info) {
        serveStored(ctx, call, res, kReplayFile);
        return;
    }
    // list(false) does not generate a lazy file; the reply comes from the listing entry whose name
    // matches.
    for (const FileStore::Listing &f : ctx.files.list(false)) {
        if (f.name != kReplayFile)
            continue;
        Json::Value v;
        v["id"] = id;
        v["name"] = (*course)["courseName"].asString() + "--回放.gr";
        v["size"] = Json::UInt64(f.size);
        v["sha256"] = f.sha256;
        v["url"] = ctx.url("/replay/" + id);
        reply::json(res, v);
    }
}

void picture(const Call &call, Response &res)
{
    // substr(5) drops "/pic/", so "/pic/avatar/u1.png" yields "avatar/u1.png".
    const std::string name = call.path.substr(5);
    if (!name.ends_with(".png")) {
        res.status = 404;
        return;
    }
    // The first folder of the name picks the size; any other folder keeps 200x200.
    int w = 200;
    int h = 200;
    if (name.starts_with("avatar/")) {
        w = h = 96;
    } else if (name.starts_with("cover/")) {
        w = 268;
        h = 150;
    } else if (name.starts_with("promo/")) {
        w = 180;
        h = 434;
    }
    res.set_content(pictures::patternPng(name, w, h), "image/png");
}

void attachment(Context &ctx, const Call &call, Response &res)
{
    // Only a POST with a non-empty body is stored; the body is the file's raw bytes.
    if (call.req.method != "POST" || call.body().empty()) {
        reply::json(res, Json::Value("POST the file's bytes"), 400);
        return;
    }
    std::string ext = call.param("ext");
    // An extension with a slash or a dot, or longer than 10 characters, is dropped, leaving the
    // digest-based name alone.
    if (ext.find('/') != std::string::npos || ext.find('.') != std::string::npos || ext.size() > 10)
        ext.clear();
    // The name comes from the SHA-256 of the bytes, so the same upload gets the same name; an
    // empty name comes back when writing failed.
    const std::string name = ctx.files.addBytes("im", ext, call.body());
    Json::Value v;
    v["name"] = name;
    v["url"] = ctx.url("/files/" + name);
    v["size"] = Json::UInt64(call.body().size());
    v["md5"] = crypto::md5Hex(call.body());
    reply::json(res, v);
}

// Pads with whole comment lines until the script is at least 20480 bytes, so it may exceed that by
// up to one line.
std::string installerBytes(const std::string &version)
{
    std::string bytes = "#!/bin/sh\n# 青禾直播课堂 demo installer " + version + "\necho 'kelo demo installer " + version
        + "'\nexit 0\n";
    while (bytes.size() < 20480)
        bytes += "# padding of the demo installer, so that it is of a plausible size\n";
    return bytes;
}

} // namespace

bool publishUpdate(Context &ctx, const std::string &version)
{
    const std::string name = "update/keloApp-" + version + ".run";
    const std::string bytes = installerBytes(version);
    // The signature is written only after the installer succeeded, and the server version changes
    // only when both writes succeeded.
    const bool ok = ctx.files.putFile(name, bytes) && ctx.files.putFile(name + ".sig", ctx.updateKey.sign(bytes));
    if (ok)
        ctx.admin.setServerVersion(version);
    return ok;
}

void registerFiles(Router &router, Context &ctx)
{
    // substr(7) drops "/files/", leaving a store name that may include folders such as "im/" or
    // "update/".
    router.prefix("/files/", [&ctx](const Call &call, Response &res) {
        serveStored(ctx, call, res, call.path.substr(7));
    });
    router.prefix("/replay/", [&ctx](const Call &call, Response &res) { replay(ctx, call, res); });
    router.prefix("/pic/", [](const Call &call, Response &res) { picture(call, res); });
    router.exact("/im/attachments", [&ctx](const Call &call, Response &res) { attachment(ctx, call, res); });
    router.exact("/update/version.txt", [&ctx](const Call &, Response &res) {
        const std::string version = ctx.admin.serverVersion();
        // The body is the version, a '#', and the URL of that version's installer, ending in CRLF.
        res.set_content(version + "#" + ctx.url("/files/update/keloApp-" + version + ".run") + "\r\n",
                        "text/plain; charset=utf-8");
    });
}

} // namespace kelo::devserver
