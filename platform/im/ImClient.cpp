/*
 * Runs the IM client as a singleton whose state is touched only on its own EventLoop: public calls
 * post tasks there or use runAndWait. Every MqttConnection event is re-posted as a task tagged
 * with the connection generation, so events from a closed connection are dropped. Sign-in goes
 * login, openConnection, onConnected, publishMarker, subscribeAll; the answer to the last
 * subscription makes the client Online, which sends held messages and flushes messages gathered
 * meanwhile. Incoming messages are routed by topic kind, stored in the log (which rejects
 * duplicates), then delivered or batched. The failure paths end in closeConnection, which resets
 * timers, the tracker, held sends and member queries.
 */
#include "platform/im/ImClient.h"

#include "platform/im/ImTools.h"

#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace kelo::im {

namespace {

// init accepts only this data folder name and refuses any other.
constexpr const char *kDataFolderName = "KeloDataApp";
// A disconnect with this reason is handled as a kick-out by another session of the same type.
constexpr int kSessionTakenOver = 0x8E;

bool isRefusal(int connack)
{
    // Bad user name or password, not authorised, client id refused.
    return connack == 0x86 || connack == 0x87 || connack == 0x85 || connack == 4 || connack == 5;
}

// The installation id is the private part of the MQTT client id: whoever knows it can connect with our id and
// take our session over. Only the owner may read the file; it is never published but on the account's own
// session topic.
std::string persistentInstanceId(const QString &root)
{
    const QString path = root + QStringLiteral("instance");
    constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile existing(path);
    // A stored id is reused only if it passes Paths::isSafeId. An unreadable or malformed file
    // gets a fresh uuid, which replaces it.
    if (existing.open(QIODevice::ReadOnly)) {
        const std::string id = existing.readAll().trimmed().toStdString();
        if (Paths::isSafeId(QString::fromStdString(id))) {
            // Tightens the permissions of an older file; if that fails, the failure is logged and
            // the id is still used.
            if (existing.permissions() != kOwnerOnly && !existing.setPermissions(kOwnerOnly))
                KLOG_WARN << "cannot make the instance id private:[" << path << "]";
            return id;
        }
    }
    const std::string id = tools::uuid();
    // QSaveFile writes to a temporary file and commit renames it, so a half-written id is never
    // left behind. A failure only logs: the id is used for this run only, and the next start makes
    // a new one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly)
        || file.write(QByteArray::fromStdString(id)) < 0 || !file.commit())
        KLOG_WARN << "cannot keep the instance id in:[" << path << "]";
    return id;
}

bool isSafe(const std::string &id) { return Paths::isSafeId(QString::fromStdString(id)); }

} // namespace

ImClient::ImClient() = default;

ImClient::~ImClient()
{
    // Order matters: the connection and timers are closed on the loop thread that owns them. The
    // loop is stopped before the transfers are reset, so transfer completions arrive after the
    // loop has stopped.
    m_loop.runAndWait([this] { closeConnection(); });
    m_loop.stop();       // what is still queued is dropped
    m_transfers.reset(); // running transfers stop; their completions find the loop gone
}

ImClient &ImClient::instance()
{
    // A function-local static, built on first use and destroyed at program exit, which runs the
    // destructor above.
    static ImClient client;
    return client;
}

// Must run before login, which refuses while m_config.dataRoot is empty. Empty or zero fields fall
// back to DeploySettings. The root gets a trailing '/' so account folders can be appended:
// "/home/u/im" becomes "/home/u/im/", and account "alice" then uses "/home/u/im/alice/".
bool ImClient::init(const std::string &appDataFolderName, const ImConfig &config)
{
    if (appDataFolderName != kDataFolderName) {
        KLOG_ERROR << "unknown data folder name:[" << appDataFolderName << "]";
        return false;
    }
    ImConfig resolved = config;
    const DeploySettings settings = DeploySettings::current();
    if (resolved.brokerHost.empty())
        resolved.brokerHost = settings.brokerHost();
    if (resolved.brokerPort == 0)
        resolved.brokerPort = settings.brokerPort();
    if (resolved.fileStoreUrl.empty())
        resolved.fileStoreUrl = settings.value(QStringLiteral("im/fileStore")).toStdString();
    if (resolved.dataRoot.empty())
        resolved.dataRoot = Paths::imDataRoot().toStdString();
    if (resolved.dataRoot.back() != '/')
        resolved.dataRoot += '/';
    const QString root = QString::fromStdString(resolved.dataRoot);
    if (!QDir().mkpath(root)) {
        KLOG_ERROR << "cannot create the IM data folder:[" << resolved.dataRoot << "]";
        return false;
    }
    const std::string instanceId = persistentInstanceId(root);
    // The file work runs on the calling thread; only the results are stored on the loop, where
    // every other member is read.
    m_loop.runAndWait([&] {
        m_config = resolved;
        m_instanceId = instanceId;
    });
    KLOG_INFO << "IM client ready, broker:[" << resolved.brokerHost << ":" << resolved.brokerPort << "]";
    return true;
}

void ImClient::cleanup()
{
    // Unlike closeConnection, this also turns Kicked into Idle. Replacing m_transfers blocks the
    // loop until the old object's transfers end.
    m_loop.runAndWait([this] {
        closeConnection();
        m_state = State::Idle;
        m_log.close();
        m_extend.close();
        m_dataDir.clear();
        m_transfers = std::make_unique<FileTransfer>(); // stops and waits for running transfers
    });
}

template<typename Member, typename Value>
void ImClient::setCallback(Member member, Value value)
{
    // Each registration runs on the loop and waits, so a callback is never swapped while the loop
    // is calling it. value is captured by reference, which holds because runAndWait returns only
    // after the task has run or been dropped.
    m_loop.runAndWait([&] { m_callbacks.*member = std::move(value); });
}

void ImClient::regAutoReloginCb(LoginCallback cb) { setCallback(&Callbacks::autoRelogin, std::move(cb)); }
void ImClient::regKickoutCb(KickoutCallback cb) { setCallback(&Callbacks::kickout, std::move(cb)); }
void ImClient::regDisconnectCb(DisconnectCallback cb) { setCallback(&Callbacks::disconnect, std::move(cb)); }
void ImClient::regReceiveCb(ReceiveCallback cb) { setCallback(&Callbacks::receive, std::move(cb)); }
void ImClient::regReceiveMsgsCb(ReceiveBatchCallback cb) { setCallback(&Callbacks::receiveBatch, std::move(cb)); }
void ImClient::regAckCb(AckCallback cb) { setCallback(&Callbacks::ack, std::move(cb)); }
void ImClient::regNameCardChangedCb(NameCardsCallback cb) { setCallback(&Callbacks::nameCardChanged, std::move(cb)); }
void ImClient::regTeamEventCb(TeamEventCallback cb) { setCallback(&Callbacks::teamEvent, std::move(cb)); }
void ImClient::regDataSyncCb(DataSyncCallback cb) { setCallback(&Callbacks::dataSync, std::move(cb)); }
void ImClient::regMediaReadyCb(MediaReadyCallback cb) { setCallback(&Callbacks::mediaReady, std::move(cb)); }

std::string ImClient::account() const
{
    std::string account;
    // Reading through the loop keeps the string from being read while a loop task writes it. Like
    // every runAndWait caller here, this must not be called from the loop thread.
    m_loop.runAndWait([&] { account = m_account; });
    return account;
}

std::string ImClient::userDataDir() const
{
    std::string dir;
    m_loop.runAndWait([&] { dir = m_dataDir; });
    return dir;
}

// ---- sign-in and the connection ----

void ImClient::login(const std::string &appKey, const std::string &account, const std::string &token,
                     LoginCallback cb)
{
    // Returns at once; the result comes through cb, possibly twice: kStepLink when the broker
    // accepts the connection, then kStepLogin once subscriptions are answered. A failure instead
    // ends the sequence.
    m_loop.post([=, this] {
        // Any previous connection, its timers and held sends end first; the held sends fail with
        // kResLocalError.
        closeConnection();
        m_loginCb = cb;
        // Account and app key end up in paths and topics, so both must pass isSafe. An empty
        // dataRoot means init has not run.
        if (!isSafe(account) || !isSafe(appKey) || token.empty() || m_config.dataRoot.empty()) {
            KLOG_ERROR << "sign-in refused before connecting, account:[" << account << "]";
            finishLogin(kResRefused, kStepLinking);
            return;
        }
        const std::string dataDir = m_config.dataRoot + account + "/";
        // The databases are reopened only for a different account, or after logout has closed
        // them.
        if (dataDir != m_dataDir || !m_log.isOpen()) {
            m_log.close();
            m_extend.close();
            for (const char *sub : {"", "image", "audio", "res", "file"})
                QDir().mkpath(QString::fromStdString(dataDir + sub));
            // If either database fails to open, the sign-in is refused before any network work
            // starts.
            if (!m_log.open(dataDir + "msglog.db") || !m_extend.open(dataDir + "msg_extend.db")) {
                finishLogin(kResForbidden, kStepLinking);
                return;
            }
        }
        m_dataDir = dataDir;
        m_appKey = appKey;
        m_account = account;
        m_topics = Topics(appKey, account);
        // Basic credentials from account and token. For example, account "a" and token "t" give
        // "Basic " followed by the base64 of "a:t", which is "Basic YTp0".
        m_authorization
            = "Basic " + QByteArray::fromStdString(account + ":" + token).toBase64().toStdString();
        m_teams.reset();
        m_initialSyncDone = false;
        m_memberSyncPending = false;
        m_cardTopics.clear();
        m_batch.clear();
        m_state = State::LoggingIn;
        // The timer covers the whole sign-in, up to the subscription answer. finishLogin cancels
        // it on a failure or on kStepLogin, and if it fires in any state other than LoggingIn it
        // does nothing.
        m_loginTimer = m_loop.postDelayed(m_config.loginTimeout, [this] {
            m_loginTimer = 0;
            if (m_state != State::LoggingIn)
                return;
            KLOG_ERROR << "sign-in timed out";
            finishLogin(kResForbidden, kStepLogining);
            closeConnection();
        });
        // The token is kept so reconnectForProxy can open a new connection with it.
        m_token = token;
        if (!openConnection(token)) {
            finishLogin(kResForbidden, kStepLinking);
            closeConnection();
        }
    });
}

void ImClient::reconnectForProxy()
{
    m_loop.post([this] {
        // Only a connection that is online, or was online and is reconnecting, is replaced; during
        // sign-in the request is ignored.
        if (!m_connection || (m_state != State::Online && m_state != State::Reconnecting))
            return;
        KLOG_INFO << "IM connection opened again for the new proxy settings";
        m_state = State::Reconnecting;
        m_tracker.failAll(); // packet ids belong to the connection; what waits to be sent stays held
        m_unanswered.clear();
        if (openConnection(m_token))
            return;
        // If the new connection cannot even be opened, the client closes and reports the failure
        // through autoRelogin.
        closeConnection();
        if (m_callbacks.autoRelogin)
            m_callbacks.autoRelogin(LoginResult {kResForbidden, kStepLinking, true});
    });
}

void ImClient::logout(LogoutCallback cb)
{
    m_loop.post([this, cb] {
        // m_account is kept, since it is only logged below, and a Kicked state survives.
        closeConnection();
        m_log.close();
        m_extend.close();
        m_authorization.clear();
        m_token.clear();
        m_dataDir.clear();
        KLOG_INFO << "IM signed out, account:[" << m_account << "]";
        if (cb)
            cb(kResSuccess);
    });
}

MqttConnection::Events ImClient::connectionEvents()
{
    // Captured here, right after openConnection incremented it. Any event of an older connection
    // fails the check inside the posted task and is dropped, even if it was queued before the
    // close.
    const std::uint64_t generation = m_generation;
    // Handled as the next task, outside libmosquitto: a handler may close the connection.
    auto onLoop = [this, generation](auto work) {
        m_loop.post([this, generation, work = std::move(work)]() mutable {
            if (generation == m_generation)
                work();
        });
    };
    MqttConnection::Events events;
    events.connected = [=, this](int rc) { onLoop([this, rc] { onConnected(rc); }); };
    events.disconnected = [=, this](int rc) { onLoop([this, rc] { onDisconnected(rc); }); };
    events.published = [=, this](int mid, int reason) {
        onLoop([this, mid, reason] {
            // A publish answer the tracker is no longer waiting for goes to onLateAck.
            if (!m_tracker.acknowledge(mid, reason))
                onLateAck(mid, reason);
        });
    };
    // Subscription answers reach the tracker with reason 0, whatever the broker granted.
    events.subscribed = [=, this](int mid) { onLoop([this, mid] { m_tracker.acknowledge(mid, 0); }); };
    events.unsubscribed = [=, this](int mid) { onLoop([this, mid] { m_tracker.acknowledge(mid, 0); }); };
    events.message = [=, this](std::string topic, std::string payload, bool retained) {
        onLoop([this, topic = std::move(topic), payload = std::move(payload), retained] {
            onMessage(topic, payload, retained);
        });
    };
    return events;
}

bool ImClient::openConnection(const std::string &token)
{
    ++m_generation;
    m_connection = std::make_unique<MqttConnection>(m_loop, connectionEvents());
    MqttConnection::Options options;
    options.host = m_config.brokerHost;
    options.port = m_config.brokerPort;
    // The client id joins the account and the installation id, e.g. "alice@pc/<uuid>", so each
    // installation connects under its own id.
    options.clientId = m_account + "@pc/" + m_instanceId;
    options.user = m_account;
    options.password = token;
    options.reconnectMinSeconds = m_config.reconnectMinSeconds;
    options.reconnectMaxSeconds = m_config.reconnectMaxSeconds;
    options.proxy = http::routeFor(http::currentProxy(), m_config.brokerHost);
    // Only a SOCKS5 route is kept; an HTTP proxy route is dropped, so the connection goes direct.
    if (options.proxy.via == http::ProxyRoute::Via::Http) {
        KLOG_WARN << "the IM connection cannot go through an HTTP proxy:[" << options.proxy.host << ":"
                  << options.proxy.port << "], it connects directly";
        options.proxy = {};
    } else if (options.proxy.via == http::ProxyRoute::Via::Socks5) {
        KLOG_INFO << "IM connection through the SOCKS5 proxy:[" << options.proxy.host << ":" << options.proxy.port
                  << "]";
    }
    std::string error;
    // A false return leaves m_connection set; both callers then run closeConnection.
    if (m_connection->open(options, &error))
        return true;
    KLOG_ERROR << "cannot connect to the IM service:[" << error << "]";
    return false;
}

void ImClient::closeConnection()
{
    // Incremented before closing, so events the closing connection still reports are dropped.
    ++m_generation;
    if (m_connection) {
        m_connection->close();
        m_connection.reset();
    }
    if (m_loginTimer)
        m_loop.cancel(m_loginTimer);
    m_loginTimer = 0;
    if (m_syncTimer)
        m_loop.cancel(m_syncTimer);
    m_syncTimer = 0;
    // Kicked is kept here; login and cleanup set the state afresh.
    if (m_state != State::Kicked)
        m_state = State::Idle;
    m_tracker.failAll();
    m_unanswered.clear(); // packet ids belong to the connection
    // Held sends fail with kResLocalError and pending member queries with kResNotFound.
    // std::exchange empties the maps first, so a callback that reaches back into them finds them
    // empty.
    for (auto &[id, held] : std::exchange(m_held, {})) {
        m_loop.cancel(held.timer);
        finishSend(held.msg, kResLocalError);
    }
    for (auto &[teamId, queries] : std::exchange(m_memberQueries, {})) {
        for (const TeamMembersCallback &query : queries)
            query(kResNotFound, teamId, {});
    }
}

// After a kStepLink success the callback is kept, so the same cb later gets kStepLogin or a
// failure. Any failure, or the final kStepLogin, releases it and the login timer. The call goes
// through a copy, so cb may start a new login that replaces m_loginCb.
void ImClient::finishLogin(int code, int step)
{
    if (!m_loginCb)
        return;
    const LoginCallback cb = m_loginCb;
    if (code != kResSuccess || step == kStepLogin) {
        m_loginCb = nullptr;
        if (m_loginTimer)
            m_loop.cancel(m_loginTimer);
        m_loginTimer = 0;
    }
    KLOG_INFO << "IM sign-in code:[" << code << "] step:[" << step << "]";
    cb(LoginResult {code, step, false});
}

void ImClient::onConnected(int reason)
{
    // Reason 0 is success; the reasons isRefusal lists become kResRefused, and anything else
    // becomes kResForbidden.
    const int code = reason == 0 ? kResSuccess : isRefusal(reason) ? kResRefused : kResForbidden;
    if (m_state == State::LoggingIn) {
        if (code != kResSuccess) {
            finishLogin(code, kStepLogining);
            closeConnection();
            return;
        }
        finishLogin(kResSuccess, kStepLink);
        publishMarker();
    } else if (m_state == State::Reconnecting) {
        if (code != kResSuccess) {
            KLOG_WARN << "reconnection refused:[" << reason << "]";
            if (m_callbacks.autoRelogin)
                m_callbacks.autoRelogin(LoginResult {code, kStepLogining, true});
            if (code == kResRefused)
                closeConnection(); // the credentials are gone: no more attempts
            return;
        }
        // A restored connection subscribes again without publishing a new marker; it becomes
        // Online when the subscription is answered.
        subscribeAll();
    }
}

void ImClient::onDisconnected(int reason)
{
    if (reason == kSessionTakenOver) {
        kickedOut(kKickReasonSameType);
        return;
    }
    // A loss while Reconnecting, Idle or Kicked does nothing here.
    if (m_state == State::LoggingIn) {
        finishLogin(kResForbidden, kStepLogining);
        closeConnection();
    } else if (m_state == State::Online) {
        KLOG_WARN << "IM connection lost, reason:[" << reason << "]";
        m_state = State::Reconnecting;
        if (m_callbacks.disconnect)
            m_callbacks.disconnect();
    }
}

// Returns the packet id, or 0 when nothing was sent. Only a sent packet is tracked, and its
// handler gets the reason the tracker reports, or a no-answer after ackTimeout.
int ImClient::publishTracked(const std::string &topic, const std::string &payload, bool retained,
                             PublishTracker::Handler handler, bool *notConnected)
{
    int mid = 0;
    if (!m_connection || !m_connection->publish(topic, payload, 1, retained, &mid, notConnected))
        return 0;
    m_tracker.track(mid, m_config.ackTimeout, std::move(handler));
    return mid;
}

// An acknowledgement after the send was reported as failed: the message did arrive, and the log says so.
void ImClient::onLateAck(int mid, int reason)
{
    const auto found = m_unanswered.find(mid);
    if (found == m_unanswered.end()) {
        // Every publish is tracked until it is answered or reported as 408: this answers nothing we sent.
        KLOG_WARN << "acknowledgement for an unknown packet id:[" << mid << "] reason:[" << reason << "]";
        return;
    }
    KLOG_WARN << "late acknowledgement id:[" << found->second << "] reason:[" << reason << "]";
    if (reason < 0x80 && m_log.isOpen())
        m_log.setStatus(found->second, kMsgStatusSent);
    m_unanswered.erase(found);
}

// Message topics are subscribed without this connection's own messages: a message the account sends is in its
// log already, and the copy would only come back to be dropped. Its other devices, with other client ids, still
// receive it.
bool ImClient::subscribeMessages(const std::vector<std::string> &topics)
{
    int mid = 0;
    return m_connection && m_connection->subscribe(topics, 1, &mid, true);
}

void ImClient::publishMarker()
{
    // m_markerAcked stays false until the broker acknowledges the marker; until then
    // onSessionMarker and service kicks are ignored. A fresh session id on each sign-in lets a
    // later sign-in from the same installation tell its marker apart from this one.
    m_markerAcked = false;
    m_sessionId = tools::uuid();
    const std::string marker = codec::encodeSessionMarker({m_instanceId, m_sessionId, m_config.clientType});
    const bool sent = 0 != publishTracked(m_topics.session(), marker, true, [this](int reason) {
        // A negative reason, or one at 0x80 or above, fails the sign-in and closes.
        if (reason < 0 || reason >= 0x80) {
            finishLogin(kResForbidden, kStepLogining);
            closeConnection();
            return;
        }
        m_markerAcked = true;
        subscribeAll();
    });
    if (!sent) {
        finishLogin(kResForbidden, kStepLogining);
        closeConnection();
    }
}

std::vector<std::string> ImClient::baseTopics() const
{
    return {m_topics.sys(), m_topics.session(), m_topics.teams(), m_topics.card(m_account)};
}

void ImClient::subscribeAll()
{
    // Inbox and team message topics go in a subscription that leaves out this connection's own
    // messages. The other topics include the card topics collected in m_cardTopics.
    std::vector<std::string> messageTopics {m_topics.myInboxes()};
    std::vector<std::string> topics = baseTopics();
    for (const std::string &teamId : m_teams.ids()) {
        topics.push_back(m_topics.teamInfo(teamId));
        messageTopics.push_back(m_topics.teamMsgs(teamId));
    }
    topics.insert(topics.end(), m_cardTopics.begin(), m_cardTopics.end());
    // The broker answers subscriptions in order: the answer to the second covers the first.
    int mid = 0;
    if (!subscribeMessages(messageTopics) || !m_connection->subscribe(topics, 1, &mid)) {
        finishLogin(kResForbidden, kStepLogining);
        return;
    }
    m_tracker.track(mid, m_config.ackTimeout, [this](int reason) {
        if (reason == PublishTracker::kNoAnswer) {
            finishLogin(kResForbidden, kStepLogining);
            return;
        }
        // Whether this was a reconnect is read before becomeOnline overwrites the state. A first
        // sign-in ends its login callback with kStepLogin, while a reconnect reports through
        // autoRelogin. Messages batched while away are flushed last, after the held sends have
        // gone out.
        const bool relogin = m_state == State::Reconnecting;
        becomeOnline();
        if (relogin) {
            KLOG_INFO << "IM connection restored";
            if (m_callbacks.autoRelogin)
                m_callbacks.autoRelogin(LoginResult {kResSuccess, kStepLogin, true});
        } else {
            finishLogin(kResSuccess, kStepLogin);
        }
        flushBatch();
    });
}

void ImClient::becomeOnline()
{
    m_state = State::Online;
    publishHeld();
}

void ImClient::kickedOut(int reason)
{
    KLOG_WARN << "IM kicked out, reason:[" << reason << "]";
    // closeConnection would turn Kicked into Idle, so the state is set after it and sticks; later
    // markers are then ignored.
    closeConnection();
    m_state = State::Kicked;
    if (m_callbacks.kickout)
        m_callbacks.kickout(KickoutInfo {m_config.clientType, reason});
}

// ---- receiving ----

void ImClient::onMessage(const std::string &topic, const std::string &payload, bool retained)
{
    const Topics::Parsed parsed = m_topics.parse(topic);
    // Chat messages are never retained: a retained copy in an inbox or a team's topic (anyone may publish one)
    // is replayed at every subscription, to every new installation and member. Only its live delivery counts.
    if (retained && (parsed.kind == Topics::Kind::Inbox || parsed.kind == Topics::Kind::TeamMsg)) {
        KLOG_WARN << "retained copy on a message topic ignored:[" << topic << "]";
        return;
    }
    switch (parsed.kind) {
    case Topics::Kind::Session:
        onSessionMarker(payload);
        break;
    case Topics::Kind::Sys:
        onServiceCommand(payload);
        break;
    case Topics::Kind::Teams:
        onTeamList(payload);
        break;
    case Topics::Kind::TeamInfo:
        onTeamRecord(parsed.first, payload);
        break;
    case Topics::Kind::Card:
        onCard(parsed.first, payload);
        break;
    case Topics::Kind::Inbox:
        if (auto msg = codec::decodeMessage(payload)) {
            // A message in the account's own inbox topic was sent by this account, so it is
            // handled as an outgoing copy.
            if (parsed.first == m_account) {
                acceptOwnCopy(*msg);
                break;
            }
            msg->sender = parsed.first; // the authenticated account of the topic
            msg->sessionType = SessionType::P2P;
            msg->sessionId = parsed.first;
            msg->receiver = m_account;
            msg->fromService = false;
            acceptMessage(*msg);
        }
        break;
    case Topics::Kind::TeamMsg:
        if (auto msg = codec::decodeMessage(payload)) {
            // In a team topic, the first part names the team and the second the sender.
            msg->sender = parsed.second;
            msg->sessionType = SessionType::Team;
            msg->sessionId = parsed.first;
            msg->receiver = parsed.first;
            msg->fromService = false;
            acceptMessage(*msg);
        }
        break;
    case Topics::Kind::Other:
        KLOG_DEBUG << "message on an unknown topic:[" << topic << "]";
        break;
    }
}

void ImClient::onSessionMarker(const std::string &payload)
{
    const auto marker = codec::decodeSessionMarker(payload);
    // Markers that arrive before our own is stored are older than our sign-in.
    if (!marker || !m_markerAcked || m_state == State::Kicked)
        return;
    // A marker counts as ours only when both instance and session id match. A different session of
    // the same client type therefore kicks this one, even from the same installation; other client
    // types may stay online together.
    const bool mine = marker->instance == m_instanceId && marker->session == m_sessionId;
    if (!mine && marker->clientType == m_config.clientType)
        kickedOut(kKickReasonSameType);
}

void ImClient::onServiceCommand(const std::string &payload)
{
    codec::ServiceCommand command = codec::decodeServiceCommand(payload);
    switch (command.kind) {
    case codec::ServiceCommand::Kind::Message:
        acceptMessage(fromServiceChannel(command.msg));
        break;
    case codec::ServiceCommand::Kind::TeamEvent:
        onTeamEvent(command.event, command.id);
        break;
    case codec::ServiceCommand::Kind::Kick:
        // A kick queued for this session while it was away is older than this sign-in.
        if (m_markerAcked)
            kickedOut(command.kickReason > 0 ? command.kickReason : kKickReasonByService);
        break;
    case codec::ServiceCommand::Kind::Unknown:
        KLOG_WARN << "unknown service command";
        break;
    }
}

// A message of the service's channel: only the service can publish there, so its payload's sender and team are
// taken as they stand (a team message must name one of my teams).
ImMessage ImClient::fromServiceChannel(ImMessage msg) const
{
    // An empty or unsafe sender becomes the service account.
    if (msg.sender.empty() || !isSafe(msg.sender))
        msg.sender = kServiceAccount;
    // A team message for a team not listed in m_teams is turned into a one-to-one message from its
    // sender.
    if (msg.sessionType == SessionType::Team && m_teams.isListed(msg.receiver)) {
        msg.sessionId = msg.receiver;
    } else {
        msg.sessionType = SessionType::P2P;
        msg.receiver = m_account;
        msg.sessionId = msg.sender;
    }
    msg.fromService = true;
    return msg;
}

// The copy of a one-to-one message the account sent (from this or another device) in its own inbox: only the
// account can write there, so the payload's receiver names the conversation. This device's own copy is a
// duplicate of what it stored when sending.
void ImClient::acceptOwnCopy(ImMessage msg)
{
    // Copies addressed to the account itself, or to an unsafe receiver, are dropped.
    if (!isSafe(msg.receiver) || msg.receiver == m_account)
        return;
    msg.sender = m_account;
    msg.sessionType = SessionType::P2P;
    msg.sessionId = msg.receiver;
    msg.fromService = false;
    acceptMessage(std::move(msg));
}

void ImClient::acceptMessage(ImMessage msg)
{
    // A missing or non-positive time becomes the receive time, in milliseconds since the epoch.
    if (msg.time <= 0)
        msg.time = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    // Messages from this account are stored as sent and all others as unread. The local file
    // fields are never taken from the payload.
    msg.status = msg.sender == m_account ? kMsgStatusSent : kMsgStatusUnread;
    msg.localPath.clear();
    msg.localExt.clear();
    // A failed insert doubles as the duplicate check: a repeated QoS 1 delivery is neither fetched
    // nor delivered again.
    if (!m_log.insert(msg)) {
        KLOG_DEBUG << "duplicate or unstorable message dropped, id:[" << msg.clientMsgId << "]";
        return;
    }
    fetchMedia(msg);
    deliver(msg);
}

void ImClient::deliver(const ImMessage &msg)
{
    // While the client is not Online, messages wait in m_batch until flushBatch runs after the
    // subscription answer; login clears the batch.
    if (m_state != State::Online) {
        m_batch.push_back(msg);
        return;
    }
    if (m_callbacks.receive)
        m_callbacks.receive(msg);
}

void ImClient::flushBatch()
{
    // The batch is swapped out before the callbacks run, so a callback cannot change the vector
    // being read. Without a batch callback, each message goes to receive in order; with neither
    // callback, the batch is dropped.
    if (m_batch.empty())
        return;
    std::vector<ImMessage> batch;
    batch.swap(m_batch);
    KLOG_INFO << "messages of the time away delivered, count:[" << batch.size() << "]";
    if (m_callbacks.receiveBatch) {
        m_callbacks.receiveBatch(batch);
    } else if (m_callbacks.receive) {
        for (const ImMessage &msg : batch)
            m_callbacks.receive(msg);
    }
}

} // namespace kelo::im
