#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kelo::devserver {

struct ImTeamMember
{
    std::string account;
    int type = 0; // 0 ordinary, 1 creator, 2 manager
};

// What the HTTP side asks of the IM service: accounts, teams and the service's own messages.
class ImService
{
public:
    virtual ~ImService() = default;
    virtual bool running() const = 0;
    virtual int port() const = 0;
    virtual bool setAccount(const std::string &account, const std::string &token) = 0;
    virtual void revokeAccount(const std::string &account) = 0;
    virtual bool start(std::string *error) = 0;
    virtual void stop() = 0;
    virtual void setTeam(const std::string &teamId, const std::string &name, const std::string &customJson,
                         const std::vector<ImTeamMember> &members) = 0;
    virtual void removeTeam(const std::string &teamId) = 0;
    virtual void setNameCard(const std::string &account, const std::string &cardJson) = 0;
    // A text message of the service to the user (the forced sign-out command travels as one).
    virtual bool sendServiceMessage(const std::string &account, const std::string &content) = 0;
    // A team event (IM notification id) to every member of the team and to `accounts`.
    // `dataJson`: the notification's details (a JSON object's text, may be empty).
    virtual bool sendTeamEvent(const std::string &teamId, int eventId, const std::vector<std::string> &accounts,
                               const std::string &dataJson = {}) = 0;
    // A muted member may read the team but not write to it.
    virtual bool setMuted(const std::string &teamId, const std::string &account, bool muted) = 0;
    // A chat message published as `from` would (tests and the demo drive a second account): to the team's
    // topic when `team`, else to `to`'s inbox. `messageJson` is the message object.
    virtual bool sendAs(const std::string &from, const std::string &to, bool team, const std::string &messageJson) = 0;
    // Signs the user's client out with the reason (1: signed in elsewhere) and revokes the account's token.
    virtual bool kick(const std::string &account, int reason) = 0;
    virtual std::string appKey() const = 0;
};

// The IM service of the devserver's own broker, or nothing when built or run without it.
std::unique_ptr<ImService> makeBrokerIm(const std::string &host, int port, const std::string &stateDir);

// The IM service when the devserver runs without a broker: remembers nothing, sends nothing.
class NoIm : public ImService
{
public:
    bool start(std::string *) override { return true; }
    void stop() override {}
    bool running() const override { return false; }
    int port() const override { return 0; }
    bool setAccount(const std::string &, const std::string &) override { return false; }
    void revokeAccount(const std::string &) override {}
    void setTeam(const std::string &, const std::string &, const std::string &, const std::vector<ImTeamMember> &) override {}
    void removeTeam(const std::string &) override {}
    void setNameCard(const std::string &, const std::string &) override {}
    bool sendServiceMessage(const std::string &, const std::string &) override { return false; }
    bool sendTeamEvent(const std::string &, int, const std::vector<std::string> &, const std::string &) override
    {
        return false;
    }
    bool setMuted(const std::string &, const std::string &, bool) override { return false; }
    bool sendAs(const std::string &, const std::string &, bool, const std::string &) override { return false; }
    bool kick(const std::string &, int) override { return false; }
    std::string appKey() const override { return "kelodemo"; }
};

} // namespace kelo::devserver
