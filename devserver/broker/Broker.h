#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kelo::devserver {

class BrokerProcess;
class SyncClient;

struct BrokerOptions
{
    std::string host = "127.0.0.1";
    int port = 0;                  // 0: a free loopback port is chosen at the first start and kept
    std::string stateDir;          // configuration, password and ACL files, persistence, broker log
    std::string appKey;            // topics live under "kelo/<appKey>/"
    std::string program = "/usr/sbin/mosquitto";
};

// Member types as the teams report them.
enum class TeamMemberType { Normal = 0, Creator = 1, Manager = 2 };

struct TeamMember
{
    std::string account;
    TeamMemberType type = TeamMemberType::Normal;
    bool muted = false; // a muted member may read the team but not publish to it
};

struct TeamRecord
{
    std::string id;
    std::string name;
    std::string intro;
    std::string custom; // the team's server-side custom data (JSON text), handed out as it is
    std::vector<TeamMember> members;
};

// The IM service of the devserver and the tests: a supervised Mosquitto with a generated configuration, the
// accounts, the teams and their topic rules, and a privileged service connection that publishes what only the
// service may publish. Every change rewrites the password and ACL files, reloads the broker and returns only
// once the broker runs with them. Thread-safe.
class Broker
{
public:
    explicit Broker(BrokerOptions options);
    ~Broker();
    Broker(const Broker &) = delete;
    Broker &operator=(const Broker &) = delete;

    bool start(std::string *error);
    void stop();
    bool isRunning() const;
    // Fault injection for tests: a suspended broker keeps its connections but answers nothing until resumed.
    bool suspend(bool suspended);
    int port() const;
    std::string topicPrefix() const; // "kelo/<appKey>/"

    // Accounts must match [A-Za-z0-9_.@-]+ and differ from the service's own account; tokens are stored
    // only as salted hashes. A new account gets an empty retained team list.
    bool setAccount(const std::string &account, const std::string &token);
    // The token stops working, and a connection the account still holds may neither publish nor receive.
    bool revokeAccount(const std::string &account);

    // Creates or replaces a team: topic rules per member, the retained team record and every member's
    // retained team list (members who left get theirs updated too).
    bool setTeam(const TeamRecord &team);
    bool removeTeam(const std::string &teamId);

    // The retained name card of an account (a JSON object; "account" is set to the owner).
    bool setNameCard(const std::string &account, const std::string &cardJson);

    // QoS 1 publish by the service; `topic` is relative to the prefix ("u/alice/sys").
    bool publish(const std::string &topic, const std::string &payload, bool retained);
    // The service channel of a user ("sys"): `payload` is one command object (see README.md).
    bool publishToUser(const std::string &account, const std::string &channel, const std::string &payload);

    // Convenience commands in the documented formats, sent on the users' "sys" channels.
    bool sendServiceMessage(const std::string &account, const std::string &content);
    // A team event; `dataJson` (a JSON object, may be empty) is what the notification shows (the announcement, the
    // muted member, the name cards), `timeMs` when it happened (0: now).
    bool sendTeamEvent(const std::string &teamId, int eventId, const std::vector<std::string> &accounts,
                       const std::string &dataJson = {}, std::int64_t timeMs = 0);
    // A member may or may not publish to the team any longer; the team record says so too.
    bool setMuted(const std::string &teamId, const std::string &account, bool muted);
    // A team event together with the change of membership it stands for: joins (0 invited, 5 accepted) and
    // roles (6 ownership to the first account, 7 / 8 managers added / removed) apply before the event is sent;
    // departures (1 kicked, 2 left) and the end of the team (4) after it, so that those leaving receive it.
    bool sendTeamEventAndApply(const std::string &teamId, int eventId, const std::vector<std::string> &accounts,
                               const std::string &dataJson = {});

    static std::string serviceAccount();

private:
    bool applyLocked(std::string *error); // rewrite the files, reload, wait until applied
    bool publishLocked(const std::string &topic, const std::string &payload, bool retained);
    bool publishTeamListLocked(const std::string &account);

    BrokerOptions m_options;
    mutable std::mutex m_mutex;
    std::unique_ptr<BrokerProcess> m_process;
    std::unique_ptr<SyncClient> m_service;
    std::string m_servicePassword;
    std::map<std::string, std::string> m_passwordLines; // account → hashed line
    std::map<std::string, TeamRecord> m_teams;
    std::set<std::string> m_revoked; // denied everything until set again
};

} // namespace kelo::devserver
