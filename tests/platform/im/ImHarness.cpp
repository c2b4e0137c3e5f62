/*
 * Wraps one IM client for tests, pointing it at the fixture's broker on loopback with a data
 * folder of its own per peer name. The constructor registers one callback per kind of report, and
 * each callback appends to the shared ImEvents through record, under the mutex, then wakes the
 * condition variable. Test code either copies the events with events() or blocks in waitUntil
 * until a predicate on them holds. login, logout and send follow the same pattern: issue a client
 * call, then wait for the record it produces.
 */
#include "tests/platform/im/ImHarness.h"

#include "platform/im/ImTools.h"

#include "platform/base/Log.h"

#include <cstdlib>
#include <filesystem>

namespace kelo::test {

using namespace kelo::im;

namespace {

// The layer's own log of the whole run, in the test's KELO_HOME: what a failure in a loaded run leaves behind.
void keepLayerLog(const std::string &home)
{
    // A function-local static runs its initialiser once per process, so every peer of a run logs
    // into the folder under the home seen by the first peer; later calls do nothing.
    static const bool opened = [&] {
        log::Config config;
        config.maxSeverity = int(log::Severity::Verbose);
        config.folder = QString::fromStdString(home + "/im-log/");
        return log::init(config);
    }();
    (void)opened;
}

} // namespace

ImPeer::ImPeer(BrokerFixture &broker, const std::string &name, std::string fileStoreUrl, bool keepData)
    : m_broker(broker)
{
    const char *home = std::getenv("KELO_HOME");
    // Without KELO_HOME both the log and the data root fall back to /tmp.
    keepLayerLog(home ? home : "/tmp");
    KLOG_INFO << "test peer:[" << name << "]";
    // For example, name "proxy-a" with KELO_HOME=/h gives /h/im-proxy-a/.
    m_dataRoot = std::string(home ? home : "/tmp") + "/im-" + name + "/";
    // With keepData the database a previous peer of the same name left behind stays, so the new
    // client starts from it.
    if (!keepData)
        std::filesystem::remove_all(m_dataRoot);
    ImConfig config;
    config.brokerHost = "127.0.0.1";
    config.brokerPort = broker.port();
    config.dataRoot = m_dataRoot;
    config.fileStoreUrl = std::move(fileStoreUrl);
    config.ackTimeout = std::chrono::milliseconds(4000);
    // With both reconnect bounds at one second the retry delay stays fixed, so tests waiting for a
    // relogin after a proxy change are not held up by a growing delay.
    config.reconnectMinSeconds = 1;
    config.reconnectMaxSeconds = 1;
    m_client.init("KeloDataApp", config);
    m_client.regAutoReloginCb([this](const LoginResult &r) { record([&](ImEvents &e) { e.relogins.push_back(r); }); });
    m_client.regKickoutCb([this](const KickoutInfo &k) { record([&](ImEvents &e) { e.kicks.push_back(k); }); });
    m_client.regDisconnectCb([this] { record([](ImEvents &e) { ++e.disconnects; }); });
    m_client.regReceiveCb([this](const ImMessage &m) { record([&](ImEvents &e) { e.received.push_back(m); }); });
    // Batches go into the same received list as single messages, in arrival order, and are counted
    // separately.
    m_client.regReceiveMsgsCb([this](const std::vector<ImMessage> &batch) {
        record([&](ImEvents &e) {
            ++e.batches;
            e.received.insert(e.received.end(), batch.begin(), batch.end());
        });
    });
    m_client.regAckCb([this](const SendAck &a) { record([&](ImEvents &e) { e.acks.push_back(a); }); });
    m_client.regDataSyncCb([this](int type, int status) {
        record([&](ImEvents &e) {
            e.syncs.emplace_back(type, status);
            e.order.push_back("sync" + std::to_string(type));
        });
        // The team count is queried from inside the sync callback, so its answer lands in order
        // after "sync<type>", for example "teams2", showing what the count was at that moment.
        if (type == kSyncTeamInfo) // as the team list does: ask for the count at once
            m_client.queryAllMyTeams([this](int count, const std::vector<TeamInfo> &) {
                record([&](ImEvents &e) { e.order.push_back("teams" + std::to_string(count)); });
            });
    });
    m_client.regTeamEventCb([this](const TeamEvent &t) { record([&](ImEvents &e) { e.teamEvents.push_back(t); }); });
    m_client.regNameCardChangedCb([this](const std::vector<NameCard> &cards) {
        record([&](ImEvents &e) { e.changedCards.insert(e.changedCards.end(), cards.begin(), cards.end()); });
    });
    // Failed media downloads are not recorded; only the paths of successful ones are.
    m_client.regMediaReadyCb([this](int code, const std::string &, const std::string &path) {
        if (code == kResSuccess)
            record([&](ImEvents &e) { e.readyMedia.push_back(path); });
    });
}

// Every callback funnels through here. The change is applied under the mutex and notify_all comes
// after the lock is released, so a woken waiter can take the lock at once and re-check its
// predicate.
void ImPeer::record(const std::function<void(ImEvents &)> &change)
{
    {
        std::lock_guard lock(m_mutex);
        change(m_events);
    }
    m_changed.notify_all();
}

// Returns a copy, so the caller reads it without holding the lock while callbacks keep appending.
ImEvents ImPeer::events()
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

bool ImPeer::waitUntil(const std::function<bool(const ImEvents &)> &predicate, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked before any sleep and after each wake-up, with the mutex held, so it
    // must not call events() or record. The result is false only if it still fails when the
    // timeout runs out.
    return m_changed.wait_for(lock, timeout, [&] { return predicate(m_events); });
}

int ImPeer::login(const std::string &account, const std::string &token)
{
    // Only results recorded after this point count. Earlier logins or intermediate successful
    // steps before kStepLogin are skipped; the first failure or the final step ends the wait.
    const size_t before = events().logins.size();
    m_client.login(m_broker.appKey(), account, token, [this](const LoginResult &r) { record([&](ImEvents &e) { e.logins.push_back(r); }); });
    const auto done = [before](const ImEvents &e) {
        for (size_t i = before; i < e.logins.size(); ++i) {
            if (e.logins[i].code != kResSuccess || e.logins[i].step == kStepLogin)
                return true;
        }
        return false;
    };
    // Gives -1 when no final result arrives within 20 seconds.
    if (!waitUntil(done, std::chrono::seconds(20)))
        return -1;
    // The scan is repeated on a fresh copy because the predicate cannot hand the code back.
    const ImEvents e = events();
    for (size_t i = before; i < e.logins.size(); ++i) {
        if (e.logins[i].code != kResSuccess || e.logins[i].step == kStepLogin)
            return e.logins[i].code;
    }
    return -1;
}

void ImPeer::logout()
{
    bool done = false;
    // done is written inside record, under the same mutex the waitUntil predicate reads it with.
    // The wait uses the default 10 seconds, and its result is ignored.
    m_client.logout([&](int) { record([&](ImEvents &) { done = true; }); });
    waitUntil([&](const ImEvents &) { return done; });
}

int ImPeer::send(ImMessage msg)
{
    // An id is needed to match the acknowledgement below.
    if (msg.clientMsgId.empty())
        msg.clientMsgId = tools::uuid();
    const std::string id = msg.clientMsgId;
    m_client.sendMsg(msg);
    int code = -1;
    // The last ack carrying this id sets code. If none arrives within the default timeout, code
    // stays -1 and that is returned.
    waitUntil([&](const ImEvents &e) {
        for (const SendAck &a : e.acks) {
            if (a.clientMsgId == id)
                code = a.code;
        }
        return code != -1;
    });
    return code;
}

ImMessage ImPeer::text(const std::string &to, const std::string &content, SessionType type)
{
    ImMessage msg;
    msg.receiver = to;
    msg.sessionType = type;
    msg.type = kMsgText;
    msg.content = content;
    return msg;
}

} // namespace kelo::test
