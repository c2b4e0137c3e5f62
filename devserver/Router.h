#pragma once

#include "devserver/AdminState.h"
#include "devserver/SignCheck.h"

#include <httplib.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kelo::devserver {

// One request as the routes see it.
struct Call
{
    const httplib::Request &req;
    std::string path;      // repeated "/" collapsed, so "NPcClient//course/x" is "NPcClient/course/x"
    std::string query;     // the raw query text
    sign::Params params;   // the query, then the form body, decoded
    std::optional<Fault> fault;

    std::string param(std::string_view key) const { return params.get(key); }
    const std::string &body() const { return req.body; }
};

using Handler = std::function<void(const Call &, httplib::Response &)>;

// Routes by exact path first, then by the longest matching prefix.
class Router
{
public:
    void exact(const std::string &path, Handler handler) { m_exact[path] = std::move(handler); }
    void prefix(const std::string &prefix, Handler handler) { m_prefix[prefix] = std::move(handler); }
    const Handler *find(const std::string &path) const;

private:
    std::map<std::string, Handler> m_exact;
    std::map<std::string, Handler> m_prefix;
};

std::string normalizePath(const std::string &path);

} // namespace kelo::devserver
