/*
 * Looks up handlers by exact path or by longest prefix, and collapses repeated slashes in paths.
 */
#include "devserver/Router.h"

namespace kelo::devserver {

const Handler *Router::find(const std::string &path) const
{
    if (auto it = m_exact.find(path); it != m_exact.end())
        return &it->second;
    const Handler *best = nullptr;
    size_t bestLength = 0;
    for (const auto &[prefix, handler] : m_prefix) {
        // With prefixes "/files/" and "/files/pic/", the path "/files/pic/a.png" goes to the
        // longer one; no match returns null.
        if (path.starts_with(prefix) && prefix.size() >= bestLength) {
            best = &handler;
            bestLength = prefix.size();
        }
    }
    return best;
}

std::string normalizePath(const std::string &path)
{
    std::string out;
    out.reserve(path.size());
    // A slash is kept only when the previous output character is not one, so "a//b///c" becomes
    // "a/b/c".
    for (const char c : path)
        if (c != '/' || out.empty() || out.back() != '/')
            out += c;
    return out;
}

} // namespace kelo::devserver
