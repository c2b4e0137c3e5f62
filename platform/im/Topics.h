#pragma once

#include <string>

namespace kelo::im {

// The topic layout under "kelo/<appKey>/" for one signed-in account.
class Topics
{
public:
    enum class Kind { Other, Inbox, Sys, Session, Teams, TeamMsg, TeamInfo, Card };
    struct Parsed
    {
        Kind kind = Kind::Other;
        std::string first;  // inbox: the sender; team: the team id; card: the owner
        std::string second; // team message: the sender
    };

    Topics() = default;
    Topics(const std::string &appKey, const std::string &account);

    const std::string &prefix() const { return m_prefix; }
    std::string inboxOf(const std::string &peer) const;   // where I write to a peer
    std::string myInboxes() const;                        // filter of my inbox
    std::string sys() const;
    std::string session() const;
    std::string teams() const;
    std::string fence() const; // never published: its UNSUBACK closes a batch of requests
    std::string teamMsgOf(const std::string &teamId) const; // where I write to a team
    std::string teamMsgs(const std::string &teamId) const;  // filter of a team's messages
    std::string teamInfo(const std::string &teamId) const;
    std::string card(const std::string &account) const;

    // Only topics of my own account and my teams are recognised; anything else is Other.
    Parsed parse(const std::string &topic) const;

private:
    std::string m_prefix;
    std::string m_account;
};

} // namespace kelo::im
