/*
 * Implements ImService by forwarding each call to one Broker, built from the host, port, state
 * directory and a fixed app key. Most methods pass straight through. setTeam converts the member
 * list into a TeamRecord, sendAs chooses the topic to publish to, and kick publishes a notice
 * before revoking the account. The class is local to this file, so makeBrokerIm is the only way to
 * get an instance, and it hands back the interface type.
 */
#include "devserver/ImService.h"

#include "devserver/broker/Broker.h"

namespace kelo::devserver {

namespace {

constexpr const char *kAppKey = "kelodemo";

// The IM service on the devserver's supervised Mosquitto.
class BrokerIm : public ImService
{
public:
    BrokerIm(const std::string &host, int port, const std::string &stateDir)
        : m_broker(BrokerOptions{host, port, stateDir, kAppKey})
    {
    }
    bool start(std::string *error) override { return m_broker.start(error); }
    void stop() override { m_broker.stop(); }
    bool running() const override { return m_broker.isRunning(); }
    int port() const override { return m_broker.port(); }
    bool setAccount(const std::string &account, const std::string &token) override
    {
        return m_broker.setAccount(account, token);
    }
    void revokeAccount(const std::string &account) override { m_broker.revokeAccount(account); }
    void setTeam(const std::string &teamId, const std::string &name, const std::string &customJson,
                 const std::vector<ImTeamMember> &members) override
    {
        // The record's third text is the name with a fixed suffix; the members are filled in
        // below.
        TeamRecord team{teamId, name, name + " 的班级群", customJson, {}};
        for (const ImTeamMember &m : members)
            team.members.push_back({m.account, TeamMemberType(m.type), false});
        m_broker.setTeam(team);
    }
    void removeTeam(const std::string &teamId) override { m_broker.removeTeam(teamId); }
    void setNameCard(const std::string &account, const std::string &cardJson) override
    {
        m_broker.setNameCard(account, cardJson);
    }
    bool sendServiceMessage(const std::string &account, const std::string &content) override
    {
        return m_broker.sendServiceMessage(account, content);
    }
    bool sendTeamEvent(const std::string &teamId, int eventId, const std::vector<std::string> &accounts,
                       const std::string &dataJson) override
    {
        return m_broker.sendTeamEventAndApply(teamId, eventId, accounts, dataJson);
    }
    bool setMuted(const std::string &teamId, const std::string &account, bool muted) override
    {
        return m_broker.setMuted(teamId, account, muted);
    }
    bool sendAs(const std::string &from, const std::string &to, bool team, const std::string &messageJson) override
    {
        // Team messages go to "t/<team>/msg/<from>" and direct ones to "u/<to>/inbox/<from>"; the
        // final false is passed on to publish.
        return m_broker.publish(team ? "t/" + to + "/msg/" + from : "u/" + to + "/inbox/" + from, messageJson, false);
    }
    bool kick(const std::string &account, int reason) override
    {
        // The kick notice is published first and the account is revoked afterwards, even when
        // publishing failed. The result reports only the publish.
        const bool sent = m_broker.publishToUser(account, "sys", R"({"kind":"kick","reason":)" + std::to_string(reason) + "}");
        m_broker.revokeAccount(account);
        return sent;
    }
    // The same constant is handed to the Broker in the constructor, so the two always agree.
    std::string appKey() const override { return kAppKey; }

private:
    Broker m_broker;
};

} // namespace

std::unique_ptr<ImService> makeBrokerIm(const std::string &host, int port, const std::string &stateDir)
{
    return std::make_unique<BrokerIm>(host, port, stateDir);
}

} // namespace kelo::devserver
