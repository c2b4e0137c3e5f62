/*
 * Runs a Mosquitto broker as a child process and keeps its password and ACL files in step with the
 * accounts, teams and revocations held in memory. start writes the config, password and ACL files
 * into the state directory, launches the process, waits until its port accepts connections, and
 * connects a SyncClient as the service account. Every later publish goes through that client to
 * topics under "kelo/<appKey>/". Account and team changes update the maps under m_mutex, rewrite
 * the files and trigger a reload through applyLocked, then republish the retained team topics.
 * Methods ending in Locked expect m_mutex to be held already.
 */
#include "devserver/broker/Broker.h"

#include "devserver/broker/BrokerFiles.h"
#include "devserver/broker/BrokerProcess.h"
#include "devserver/broker/SyncClient.h"

#include "platform/base/Json.h"
#include "platform/base/Log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <optional>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace kelo::devserver {

namespace {

// With these values start waits up to 10 s, probing every 20 ms, which is about 500 connection
// attempts.
constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kPollStep = std::chrono::milliseconds(20);

// Ensures stateDir + "passwd" forms a path inside the directory; an empty string is left as it is.
std::string withSlash(std::string dir)
{
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

// Writes to path + ".tmp" with owner-only permissions, then renames it over path so the broker
// never reads a half-written file; only the rename's outcome decides the result.
bool writeFileAtomically(const std::string &path, const std::string &text)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            return false;
    }
    std::error_code ec;
    std::filesystem::permissions(temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 ec);
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

sockaddr_in loopbackAddress(const std::string &host, int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    return address;
}

// Binding to port 0 makes the kernel pick a free port, which is read back and released, so another
// process could take it before the broker binds; returns 0 when binding fails.
int freePort(const std::string &host)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopbackAddress(host, 0);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// A single connect attempt; it succeeds once something listens on the port.
bool accepts(const std::string &host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopbackAddress(host, port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

std::string currentUserName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : std::string();
}

// The service account's line comes first, then one line per account in the map's sorted order.
std::string passwordFileText(const std::string &serviceLine, const std::map<std::string, std::string> &lines)
{
    std::string text = serviceLine + "\n";
    for (const auto &[account, line] : lines)
        text += line + "\n";
    return text;
}

// Wraps a text message from the service account as {"kind":"msg","msg":{…}} with a random msgId
// and a millisecond timestamp.
std::string serviceMessageJson(const std::string &account, const std::string &content)
{
    Json::Value msg(Json::objectValue);
    msg["msgId"] = files::randomSecret();
    msg["sessionType"] = 0;
    msg["from"] = Broker::serviceAccount();
    msg["to"] = account;
    msg["time"] = Json::Int64(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
    msg["type"] = 0;
    msg["content"] = content;
    Json::Value command(Json::objectValue);
    command["kind"] = "msg";
    command["msg"] = msg;
    return json::write(command);
}

std::string teamEventJson(const std::string &teamId, int eventId, const std::vector<std::string> &accounts,
                          const std::string &dataJson, std::int64_t timeMs)
{
    Json::Value command(Json::objectValue);
    command["kind"] = "team_event";
    command["msgId"] = files::randomSecret();
    command["id"] = eventId;
    command["tid"] = teamId;
    Json::Value ids(Json::arrayValue);
    for (const std::string &account : accounts)
        ids.append(account);
    command["ids"] = ids;
    // timeMs of zero or less means now; dataJson is attached only when it parses as a JSON object.
    command["time"] = Json::Int64(timeMs > 0 ? timeMs
                                             : std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::system_clock::now().time_since_epoch())
                                                   .count());
    if (auto data = json::parseObject(dataJson))
        command["data"] = *data;
    return json::write(command);
}

} // namespace

Broker::Broker(BrokerOptions options)
    : m_options(std::move(options))
    , m_service(std::make_unique<SyncClient>())
{
    m_options.stateDir = withSlash(m_options.stateDir);
}

Broker::~Broker() { stop(); }

std::string Broker::serviceAccount() { return "kelo-service"; }

// For an app key "demo" this gives "kelo/demo/".
std::string Broker::topicPrefix() const { return "kelo/" + m_options.appKey + "/"; }

int Broker::port() const
{
    // Locked because start replaces a port of 0 with the chosen one.
    std::lock_guard lock(m_mutex);
    return m_options.port;
}

bool Broker::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_process && m_process->isRunning();
}

bool Broker::suspend(bool suspended)
{
    std::lock_guard lock(m_mutex);
    // SIGSTOP freezes the broker and SIGCONT resumes it; false when no process was ever created.
    return m_process && m_process->signal(suspended ? SIGSTOP : SIGCONT);
}

bool Broker::start(std::string *error)
{
    std::lock_guard lock(m_mutex);
    if (!files::isValidAccount(m_options.appKey)) {
        if (error)
            *error = "the app key must match [A-Za-z0-9_.@-]+";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(m_options.stateDir, ec);
    // A chosen port and the generated service password are kept, so a later start reuses them.
    if (m_options.port == 0)
        m_options.port = freePort(m_options.host);
    if (m_servicePassword.empty())
        m_servicePassword = files::randomSecret();
    const std::string configFile = m_options.stateDir + "mosquitto.conf";
    files::ConfigValues values {m_options.host, m_options.port, m_options.stateDir, currentUserName()};
    // No process is running yet, so applyLocked only writes the files for the broker to read at
    // launch.
    if (!writeFileAtomically(configFile, files::configText(values)) || !applyLocked(nullptr)) {
        if (error)
            *error = "cannot write the broker files in " + m_options.stateDir;
        return false;
    }
    m_process = std::make_unique<BrokerProcess>(m_options.program, configFile);
    if (!m_process->start(error))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (!accepts(m_options.host, m_options.port)) {
        if (std::chrono::steady_clock::now() > deadline) {
            if (error)
                *error = "the broker does not listen on port " + std::to_string(m_options.port);
            m_process->stop();
            return false;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    // The broker is stopped on refusal, so a failed start leaves no process listening.
    if (const int rc = m_service->connect(m_options.host, m_options.port, serviceAccount(), m_servicePassword);
        rc != 0) {
        if (error)
            *error = "the broker refused the service connection: " + std::to_string(rc);
        m_process->stop();
        return false;
    }
    KLOG_INFO << "broker ready port:[" << m_options.port << "]";
    return true;
}

void Broker::stop()
{
    // The process object is kept, so isRunning reports its state and suspend can still signal it.
    std::lock_guard lock(m_mutex);
    m_service->disconnect();
    if (m_process)
        m_process->stop();
}

// Rewrites the passwd and ACL files from m_passwordLines, m_teams and m_revoked, then reloads a
// running broker.
bool Broker::applyLocked(std::string *error)
{
    const std::string serviceLine = files::passwordLine(serviceAccount(), m_servicePassword);
    const bool written
        = writeFileAtomically(m_options.stateDir + "passwd", passwordFileText(serviceLine, m_passwordLines))
        && writeFileAtomically(m_options.stateDir + "acl",
                               files::aclText(topicPrefix(), serviceAccount(), m_teams, m_revoked));
    if (!written) {
        if (error)
            *error = "cannot write the password or ACL file";
        return false;
    }
    if (!m_process || !m_process->isRunning())
        return true; // read at the next start
    m_process->reload();
    // The broker reloads between two rounds of its network loop; a round trip that starts after the signal
    // completes only once the new files are in force.
    return m_service->publish(topicPrefix() + "svc/sync", "", false) >= 0;
}

bool Broker::publishLocked(const std::string &topic, const std::string &payload, bool retained)
{
    const int reason = m_service->publish(topicPrefix() + topic, payload, retained);
    // A negative value is a client-side failure; MQTT reason codes of 0x80 and above mean the
    // broker refused the publish.
    if (reason < 0 || reason >= 0x80) {
        KLOG_ERROR << "service publish refused topic:[" << topic << "] reason:[" << reason << "]";
        return false;
    }
    return true;
}

bool Broker::publishTeamListLocked(const std::string &account)
{
    // Retained, so the account receives its current team list whenever it subscribes.
    return publishLocked("u/" + account + "/teams", files::teamListJson(account, m_teams), true);
}

bool Broker::setAccount(const std::string &account, const std::string &token)
{
    // The service account's name and an empty token are rejected before locking.
    if (!files::isValidAccount(account) || account == serviceAccount() || token.empty())
        return false;
    std::lock_guard lock(m_mutex);
    const auto old = m_passwordLines.find(account);
    const bool isNew = old == m_passwordLines.end();
    // Mosquitto cuts the connections of a changed password at the reload: tell them first that the account
    // signed in elsewhere (a client ignores this if it arrives while it is itself signing in).
    if (!isNew && !files::passwordMatches(old->second, token))
        publishLocked("u/" + account + "/sys", R"({"kind":"kick","reason":1})", false);
    // A revoked account becomes usable again once it is set.
    m_passwordLines[account] = files::passwordLine(account, token);
    m_revoked.erase(account);
    if (!applyLocked(nullptr))
        return false;
    // Only a new account gets its team list published here; an existing account already has the
    // retained one.
    return !isNew || publishTeamListLocked(account);
}

bool Broker::revokeAccount(const std::string &account)
{
    std::lock_guard lock(m_mutex);
    // Returns false for an unknown account; a known one is added to m_revoked, which the ACL file
    // is built from.
    if (m_passwordLines.erase(account) == 0)
        return false;
    m_revoked.insert(account);
    return applyLocked(nullptr);
}

bool Broker::setTeam(const TeamRecord &team)
{
    // Every id is checked before anything changes, so one invalid member leaves the team
    // untouched.
    if (!files::isValidTeamId(team.id))
        return false;
    for (const TeamMember &m : team.members) {
        if (!files::isValidAccount(m.account))
            return false;
    }
    std::lock_guard lock(m_mutex);
    // Old and new members are both collected, so removed members also receive a list without this
    // team.
    std::set<std::string> touched;
    if (auto old = m_teams.find(team.id); old != m_teams.end()) {
        for (const TeamMember &m : old->second.members)
            touched.insert(m.account);
    }
    for (const TeamMember &m : team.members)
        touched.insert(m.account);
    m_teams[team.id] = team;
    bool ok = applyLocked(nullptr) && publishLocked("t/" + team.id + "/info", files::teamInfoJson(team), true);
    for (const std::string &account : touched)
        ok = publishTeamListLocked(account) && ok;
    return ok;
}

bool Broker::setMuted(const std::string &teamId, const std::string &account, bool muted)
{
    // The team is copied and the lock is released before setTeam, because setTeam takes m_mutex
    // itself; false when the team or member is unknown.
    TeamRecord team;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_teams.find(teamId);
        if (found == m_teams.end())
            return false;
        team = found->second;
    }
    auto member = std::find_if(team.members.begin(), team.members.end(),
                               [&](const TeamMember &m) { return m.account == account; });
    if (member == team.members.end())
        return false;
    member->muted = muted;
    return setTeam(team);
}

bool Broker::removeTeam(const std::string &teamId)
{
    std::lock_guard lock(m_mutex);
    auto found = m_teams.find(teamId);
    if (found == m_teams.end())
        return false;
    const std::vector<TeamMember> former = found->second.members;
    m_teams.erase(found);
    // An empty retained payload clears the team's stored info topic before the ACL is rewritten.
    bool ok = publishLocked("t/" + teamId + "/info", "", true) && applyLocked(nullptr);
    for (const TeamMember &m : former)
        ok = publishTeamListLocked(m.account) && ok;
    return ok;
}

bool Broker::setNameCard(const std::string &account, const std::string &cardJson)
{
    auto card = json::parseObject(cardJson);
    if (!files::isValidAccount(account) || !card)
        return false;
    (*card)["account"] = account;
    std::lock_guard lock(m_mutex);
    return publishLocked("card/" + account, json::write(*card), true);
}

bool Broker::publish(const std::string &topic, const std::string &payload, bool retained)
{
    std::lock_guard lock(m_mutex);
    return publishLocked(topic, payload, retained);
}

bool Broker::publishToUser(const std::string &account, const std::string &channel, const std::string &payload)
{
    // The channel passes the same check that start uses for the app key, so it forms a single
    // topic level.
    if (!files::isValidAccount(account) || !files::isValidAccount(channel))
        return false;
    std::lock_guard lock(m_mutex);
    return publishLocked("u/" + account + "/" + channel, payload, false);
}

bool Broker::sendServiceMessage(const std::string &account, const std::string &content)
{
    return publishToUser(account, "sys", serviceMessageJson(account, content));
}

bool Broker::sendTeamEvent(const std::string &teamId, int eventId, const std::vector<std::string> &accounts,
                           const std::string &dataJson, std::int64_t timeMs)
{
    // The listed accounts plus the current members, without duplicates; the payload's ids still
    // hold only the listed accounts.
    std::set<std::string> receivers(accounts.begin(), accounts.end());
    {
        std::lock_guard lock(m_mutex);
        if (auto team = m_teams.find(teamId); team != m_teams.end()) {
            for (const TeamMember &m : team->second.members)
                receivers.insert(m.account);
        }
    }
    const std::string payload = teamEventJson(teamId, eventId, accounts, dataJson, timeMs);
    bool ok = true;
    for (const std::string &account : receivers)
        ok = publishToUser(account, "sys", payload) && ok;
    return ok;
}

namespace {

// Team event ids that the membership logic below handles.
enum TeamEventId { kInvite = 0, kKick = 1, kLeave = 2, kDismiss = 4, kAccept = 5, kTransfer = 6, kAddManager = 7, kRemoveManager = 8 };

bool listed(const std::vector<std::string> &accounts, const std::string &account)
{
    return std::find(accounts.begin(), accounts.end(), account) != accounts.end();
}

// The members after an event; nothing for events that change no membership.
std::optional<std::vector<TeamMember>> membersAfter(std::vector<TeamMember> members, int eventId,
                                                    const std::vector<std::string> &accounts)
{
    switch (eventId) {
    case kInvite:
    case kAccept:
        for (const std::string &a : accounts) {
            if (std::none_of(members.begin(), members.end(), [&](const TeamMember &m) { return m.account == a; }))
                members.push_back({a, TeamMemberType::Normal, false});
        }
        return members;
    case kKick:
    case kLeave:
        std::erase_if(members, [&](const TeamMember &m) { return listed(accounts, m.account); });
        return members;
    case kTransfer:
        for (TeamMember &m : members) {
            if (!accounts.empty() && m.account == accounts.front())
                m.type = TeamMemberType::Creator;
            else if (m.type == TeamMemberType::Creator)
                m.type = TeamMemberType::Normal;
        }
        return members;
    case kAddManager:
    case kRemoveManager:
        for (TeamMember &m : members) {
            if (listed(accounts, m.account) && m.type != TeamMemberType::Creator)
                m.type = eventId == kAddManager ? TeamMemberType::Manager : TeamMemberType::Normal;
        }
        return members;
    default:
        return std::nullopt;
    }
}

} // namespace

// For joining and role events the team is updated first, so sendTeamEvent's member lookup already
// includes the new members. For kick, leave and dismiss the event is sent first, while the
// departing accounts are still members. An unknown team or event id leaves the membership
// unchanged.
bool Broker::sendTeamEventAndApply(const std::string &teamId, int eventId, const std::vector<std::string> &accounts,
                                   const std::string &dataJson)
{
    std::optional<TeamRecord> team;
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_teams.find(teamId); found != m_teams.end())
            team = found->second;
    }
    const bool departing = eventId == kKick || eventId == kLeave || eventId == kDismiss;
    const auto apply = [&] {
        if (!team)
            return true;
        if (eventId == kDismiss)
            return removeTeam(teamId);
        const auto members = membersAfter(team->members, eventId, accounts);
        if (!members)
            return true;
        team->members = *members;
        return setTeam(*team);
    };
    if (!departing && !apply())
        return false;
    const bool sent = sendTeamEvent(teamId, eventId, accounts, dataJson);
    return (departing ? apply() : true) && sent;
}

} // namespace kelo::devserver
