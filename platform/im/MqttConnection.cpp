/*
 * Drives one libmosquitto client from the IM event loop rather than from a thread of
 * libmosquitto's own. open() builds the client, sets MQTT v5, the callbacks and an optional SOCKS5
 * route, and starts the connect; only then does it register the object as the loop's I/O source
 * and start a one-second keep-alive tick. The loop asks fd() and wantsWrite() what to wait for and
 * calls onReady(). The reads and writes there make libmosquitto fire the static callbacks, each of
 * which turns the userdata pointer back into the object and forwards to Events. A drop reaches
 * onDisconnect, which plans reconnect() after a delay that doubles up to the maximum and is reset
 * by an accepted CONNACK. close() undoes all of this and leaves m_mosq null, which is the state
 * every public call checks first.
 */
#include "platform/im/MqttConnection.h"

#include "platform/base/Log.h"
#include "platform/im/Mosquitto.h"

#include <algorithm>

namespace kelo::im {

namespace {

// The tick runs every second whatever keepAliveSeconds is; libmosquitto's loop_misc decides when a
// PING is due or the broker is overdue.
constexpr std::chrono::seconds kKeepAliveCheck {1};

// Pointers into the strings of `texts`, which must outlive the result; the cast only satisfies
// libmosquitto's non-const parameter type.
std::vector<char *> cStrings(const std::vector<std::string> &texts)
{
    std::vector<char *> out;
    for (const std::string &t : texts)
        out.push_back(const_cast<char *>(t.c_str()));
    return out;
}

} // namespace

MqttConnection::MqttConnection(EventLoop &loop, Events events)
    : m_loop(loop)
    , m_events(std::move(events))
{
}

MqttConnection::~MqttConnection() { close(); }

void MqttConnection::onConnect(mosquitto *, void *self, int rc, int, const mqtt5__property *)
{
    auto *connection = static_cast<MqttConnection *>(self);
    // An accepted CONNACK (rc 0) resets the backoff, so the next drop waits only the minimum
    // again; a refusal keeps the grown delay, and either way the reason goes to `connected`.
    if (rc == 0)
        connection->m_reconnectDelay = connection->m_reconnectMin;
    connection->m_events.connected(rc);
}

// Every drop but the one close() asks for is one to recover from.
void MqttConnection::onDisconnect(mosquitto *, void *self, int rc, const mqtt5__property *)
{
    auto *connection = static_cast<MqttConnection *>(self);
    // scheduleReconnect() ignores the drop caused by close(), through m_closing, and also a
    // repeated report while an attempt is already pending.
    connection->scheduleReconnect();
    connection->m_events.disconnected(rc);
}

void MqttConnection::onPublish(mosquitto *, void *self, int mid, int reason, const mqtt5__property *)
{
    static_cast<MqttConnection *>(self)->m_events.published(mid, reason);
}

// The granted QoS list is dropped; only the message id reaches `subscribed`.
void MqttConnection::onSubscribe(mosquitto *, void *self, int mid, int, const int *, const mqtt5__property *)
{
    static_cast<MqttConnection *>(self)->m_events.subscribed(mid);
}

void MqttConnection::onUnsubscribe(mosquitto *, void *self, int mid, const mqtt5__property *)
{
    static_cast<MqttConnection *>(self)->m_events.unsubscribed(mid);
}

void MqttConnection::onMessage(mosquitto *, void *self, const mosquitto_message *msg, const mqtt5__property *)
{
    // The payload is copied by its length, so binary bytes and embedded zeros survive.
    std::string payload(static_cast<const char *>(msg->payload), size_t(msg->payloadlen));
    static_cast<MqttConnection *>(self)->m_events.message(msg->topic, std::move(payload), msg->retain);
}

bool MqttConnection::useProxy(const http::ProxyRoute &proxy, std::string *error)
{
    // A direct route needs nothing from libmosquitto and counts as success.
    if (proxy.via != http::ProxyRoute::Via::Socks5)
        return true;
    // Credentials are passed only when a user is set; with an empty user, no authentication is
    // sent and the password is ignored too.
    const int rc = mosquittoLib().mosquitto_socks5_set(m_mosq, proxy.host.c_str(), proxy.port,
                                        proxy.user.empty() ? nullptr : proxy.user.c_str(),
                                        proxy.user.empty() ? nullptr : proxy.password.c_str());
    if (rc != MOSQ_ERR_SUCCESS && error)
        *error = std::string("the SOCKS5 proxy cannot be used: ") + mosquittoLib().mosquitto_strerror(rc);
    return rc == MOSQ_ERR_SUCCESS;
}

bool MqttConnection::open(const Options &options, std::string *error)
{
    // Any existing client is torn down first, along with its timers and its loop registration, so
    // open() may be called again on a live object.
    close();
    // Clean start off: the broker keeps the subscriptions and queues what arrives while we are away.
    m_mosq = mosquittoLib().mosquitto_new(options.clientId.c_str(), false, this);
    if (!m_mosq) {
        if (error)
            *error = "cannot create the MQTT client";
        return false;
    }
    // Protocol v5 must be set before connecting: the *_v5 connect and the session-expiry property
    // only apply to an MQTT 5 session.
    mosquittoLib().mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquittoLib().mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquittoLib().mosquitto_username_pw_set(m_mosq, options.user.c_str(), options.password.c_str());
    // Clamped so that the minimum is at least 1 second and the maximum never below it. With 1 and
    // 30, the delays run 1, 2, 4, 8, 16, 30, 30; with 0 and 0, they stay at 1.
    m_reconnectMin = std::max(1, options.reconnectMinSeconds);
    m_reconnectMax = std::max(m_reconnectMin, options.reconnectMaxSeconds);
    m_reconnectDelay = m_reconnectMin;
    // The callbacks are set before the connect so that no event of the first connection is missed.
    mosquittoLib().mosquitto_connect_v5_callback_set(m_mosq, &MqttConnection::onConnect);
    mosquittoLib().mosquitto_disconnect_v5_callback_set(m_mosq, &MqttConnection::onDisconnect);
    mosquittoLib().mosquitto_publish_v5_callback_set(m_mosq, &MqttConnection::onPublish);
    mosquittoLib().mosquitto_subscribe_v5_callback_set(m_mosq, &MqttConnection::onSubscribe);
    mosquittoLib().mosquitto_unsubscribe_v5_callback_set(m_mosq, &MqttConnection::onUnsubscribe);
    mosquittoLib().mosquitto_message_v5_callback_set(m_mosq, &MqttConnection::onMessage);

    // A refused proxy destroys the half-built client, so m_mosq stays null as it would after any
    // failed open.
    if (!useProxy(options.proxy, error)) {
        mosquittoLib().mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
        return false;
    }
    mosquitto_property *props = nullptr;
    // The session expiry tells the broker how long to keep the non-clean session after a drop; the
    // property list is freed once the connect call returns.
    mosquittoLib().mosquitto_property_add_int32(&props, MQTT_PROP_SESSION_EXPIRY_INTERVAL, uint32_t(options.sessionExpirySeconds));
    const int rc = mosquittoLib().mosquitto_connect_bind_v5(m_mosq, options.host.c_str(), options.port, options.keepAliveSeconds,
                                             nullptr, props);
    mosquittoLib().mosquitto_property_free_all(&props);
    // A socket-level failure (MOSQ_ERR_ERRNO) is reported as an unreachable broker; other codes
    // use libmosquitto's own text.
    if (rc != MOSQ_ERR_SUCCESS) {
        if (error)
            *error = rc == MOSQ_ERR_ERRNO ? "the broker cannot be reached" : mosquittoLib().mosquitto_strerror(rc);
        mosquittoLib().mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
        return false;
    }
    // Only a started connect joins the loop: watching and the first keep-alive tick begin here,
    // and close() reverses both.
    m_loop.watch(this);
    keepAlive();
    return true;
}

void MqttConnection::close()
{
    // With no client there is nothing to undo, so the destructor and repeated calls do nothing.
    if (!m_mosq)
        return;
    // Unwatched first, so the loop stops polling a socket that is about to go away.
    m_loop.unwatch(this);
    // Written at once; libmosquitto reports the end of the connection from inside, which plans no attempt.
    m_closing = true;
    mosquittoLib().mosquitto_disconnect(m_mosq);
    mosquittoLib().mosquitto_destroy(m_mosq);
    m_mosq = nullptr;
    m_closing = false;
    // The timers' lambdas capture `this`, so they are cancelled here. The ids are zeroed because
    // scheduleReconnect() treats a non-zero id as a pending attempt.
    m_loop.cancel(m_reconnectTimer);
    m_loop.cancel(m_keepAliveTimer);
    m_reconnectTimer = m_keepAliveTimer = 0;
}

// -1 tells the loop there is nothing to poll, both with no client and between attempts, when
// libmosquitto has no socket.
int MqttConnection::fd() const { return m_mosq ? mosquittoLib().mosquitto_socket(m_mosq) : -1; }

// The loop waits for writability only while libmosquitto has outgoing packets queued.
bool MqttConnection::wantsWrite() const { return m_mosq && mosquittoLib().mosquitto_want_write(m_mosq); }

void MqttConnection::onReady(bool readable, bool writable)
{
    // A failure closes the socket and reports the drop (onDisconnect), which plans the next attempt.
    if (readable && mosquittoLib().mosquitto_loop_read(m_mosq, 1) != MOSQ_ERR_SUCCESS)
        return;
    // The socket is checked again before writing, since libmosquitto may have closed it while
    // reading.
    if (writable && mosquittoLib().mosquitto_socket(m_mosq) >= 0)
        mosquittoLib().mosquitto_loop_write(m_mosq, 1);
}

// Pings the broker when the connection has been quiet for the keep-alive time, and gives the connection up
// when the broker does not answer.
void MqttConnection::keepAlive()
{
    // loop_misc is skipped while there is no socket, but the tick is re-posted either way, so it
    // runs every second from open() until close().
    if (mosquittoLib().mosquitto_socket(m_mosq) >= 0)
        mosquittoLib().mosquitto_loop_misc(m_mosq);
    m_keepAliveTimer = m_loop.postDelayed(kKeepAliveCheck, [this] { keepAlive(); });
}

void MqttConnection::scheduleReconnect()
{
    // At most one attempt is pending at a time, and none is planned for the drop that close()
    // itself causes.
    if (m_reconnectTimer || m_closing)
        return;
    // This attempt uses the current delay, and the stored delay doubles for the next time, capped
    // at m_reconnectMax; only onConnect with rc 0 resets it.
    const int delay = m_reconnectDelay;
    m_reconnectDelay = std::min(m_reconnectMax, m_reconnectDelay * 2);
    m_reconnectTimer = m_loop.postDelayed(std::chrono::seconds(delay), [this] {
        // Cleared before reconnecting, so that a failure inside reconnect() can plan the next
        // attempt.
        m_reconnectTimer = 0;
        reconnect();
    });
}

// Connects without waiting for the broker's host to answer (the CONNECT goes out once the socket is up), so
// the loop is never held by a host that does not answer. A failure now or later plans the next attempt.
void MqttConnection::reconnect()
{
    const int rc = mosquittoLib().mosquitto_reconnect_async(m_mosq);
    // A refusal returned here is retried after the grown delay; failures that come later arrive
    // through onDisconnect instead.
    if (rc != MOSQ_ERR_SUCCESS) {
        KLOG_DEBUG << "IM reconnection attempt failed:[" << mosquittoLib().mosquitto_strerror(rc) << "]";
        scheduleReconnect();
    }
}

bool MqttConnection::publish(const std::string &topic, const std::string &payload, int qos, bool retained,
                             int *mid, bool *notConnected)
{
    // Without a client, libmosquitto is not asked at all, so `notConnected` and `mid` are left
    // untouched.
    if (!m_mosq)
        return false;
    const int rc
        = mosquittoLib().mosquitto_publish_v5(m_mosq, mid, topic.c_str(), int(payload.size()), payload.data(), qos, retained, nullptr);
    // Set on every call that reaches libmosquitto, so the caller can tell a down connection
    // (MOSQ_ERR_NO_CONN) from other refusals.
    if (notConnected)
        *notConnected = rc == MOSQ_ERR_NO_CONN;
    if (rc != MOSQ_ERR_SUCCESS)
        KLOG_WARN << "publish refused by the MQTT library:[" << mosquittoLib().mosquitto_strerror(rc) << "]";
    return rc == MOSQ_ERR_SUCCESS;
}

bool MqttConnection::subscribe(const std::vector<std::string> &topics, int qos, int *mid, bool noLocal)
{
    // An empty topic list is refused here rather than passed to libmosquitto.
    if (!m_mosq || topics.empty())
        return false;
    std::vector<char *> list = cStrings(topics);
    // Every topic gets the same QoS and options; no-local is an MQTT v5 subscription option.
    return mosquittoLib().mosquitto_subscribe_multiple(m_mosq, mid, int(list.size()), list.data(), qos,
                                        noLocal ? MQTT_SUB_OPT_NO_LOCAL : 0, nullptr)
        == MOSQ_ERR_SUCCESS;
}

bool MqttConnection::unsubscribe(const std::vector<std::string> &topics, int *mid)
{
    if (!m_mosq || topics.empty())
        return false;
    std::vector<char *> list = cStrings(topics);
    return mosquittoLib().mosquitto_unsubscribe_multiple(m_mosq, mid, int(list.size()), list.data(), nullptr) == MOSQ_ERR_SUCCESS;
}

} // namespace kelo::im
