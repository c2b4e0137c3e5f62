/*
 * Builds the topic strings of one account under "kelo/<appKey>/" and parses incoming topics back
 * into a kind plus up to two ids; parse matches only topics under the same prefix whose user
 * segment is this account, or team and card topics.
 */
#include "platform/im/Topics.h"

#include <string_view>
#include <vector>

namespace kelo::im {

namespace {

// Splits at every '/' and keeps empty parts: "a//b/" gives "a", "", "b" and "". A trailing '/'
// therefore adds an empty last part, which the nonEmpty checks in parse reject.
std::vector<std::string_view> split(std::string_view text)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '/') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

} // namespace

Topics::Topics(const std::string &appKey, const std::string &account)
    : m_prefix("kelo/" + appKey + "/")
    , m_account(account)
{
}

std::string Topics::inboxOf(const std::string &peer) const { return m_prefix + "u/" + peer + "/inbox/" + m_account; }
std::string Topics::myInboxes() const { return m_prefix + "u/" + m_account + "/inbox/+"; }
std::string Topics::sys() const { return m_prefix + "u/" + m_account + "/sys"; }
std::string Topics::session() const { return m_prefix + "u/" + m_account + "/session"; }
std::string Topics::teams() const { return m_prefix + "u/" + m_account + "/teams"; }
std::string Topics::fence() const { return m_prefix + "u/" + m_account + "/fence"; }
std::string Topics::teamMsgOf(const std::string &teamId) const { return m_prefix + "t/" + teamId + "/msg/" + m_account; }
std::string Topics::teamMsgs(const std::string &teamId) const { return m_prefix + "t/" + teamId + "/msg/+"; }
std::string Topics::teamInfo(const std::string &teamId) const { return m_prefix + "t/" + teamId + "/info"; }
std::string Topics::card(const std::string &account) const { return m_prefix + "card/" + account; }

Topics::Parsed Topics::parse(const std::string &topic) const
{
    // A default-constructed Topics has an empty prefix, and then every topic parses as Other.
    if (m_prefix.empty() || topic.compare(0, m_prefix.size(), m_prefix) != 0)
        return {};
    const std::vector<std::string_view> p = split(std::string_view(topic).substr(m_prefix.size()));
    // Each nonEmpty call comes after the part count has been checked, so its index is in range.
    const auto nonEmpty = [&](size_t i) { return !p[i].empty(); };
    // With account me, "kelo/app/u/me/inbox/bob" splits into u, me, inbox and bob, giving Inbox
    // with first = bob.
    if (p.size() == 4 && p[0] == "u" && p[1] == m_account && p[2] == "inbox" && nonEmpty(3))
        return {Kind::Inbox, std::string(p[3]), {}};
    // The fence topic is not among these names, so it parses as Other.
    if (p.size() == 3 && p[0] == "u" && p[1] == m_account) {
        if (p[2] == "sys")
            return {Kind::Sys, {}, {}};
        if (p[2] == "session")
            return {Kind::Session, {}, {}};
        if (p[2] == "teams")
            return {Kind::Teams, {}, {}};
    }
    // Team ids are not checked against any team list here; any non-empty id matches.
    if (p.size() == 4 && p[0] == "t" && nonEmpty(1) && p[2] == "msg" && nonEmpty(3))
        return {Kind::TeamMsg, std::string(p[1]), std::string(p[3])};
    if (p.size() == 3 && p[0] == "t" && nonEmpty(1) && p[2] == "info")
        return {Kind::TeamInfo, std::string(p[1]), {}};
    if (p.size() == 2 && p[0] == "card" && nonEmpty(1))
        return {Kind::Card, std::string(p[1]), {}};
    return {};
}

} // namespace kelo::im
