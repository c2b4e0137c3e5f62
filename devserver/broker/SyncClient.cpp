/*
 * Wraps the asynchronous libmosquitto client so that each call blocks until the broker answers.
 * The library's network thread, started by connect, runs the static callbacks. They store the
 * CONNACK code, PUBACK reasons by message id, SUBACK ids and incoming messages under m_mutex and
 * wake m_changed, on which the calling thread waits with a timeout. connect must come first:
 * publish and subscribe fail at once without a handle.
 */
#include "devserver/broker/SyncClient.h"

#include "platform/base/Log.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <atomic>
#include <unistd.h>

namespace kelo::devserver {

namespace {

constexpr auto kTimeout = std::chrono::seconds(5);
constexpr int kKeepAlive = 30;

std::string nextClientId(const std::string &user)
{
    // The counter keeps ids unique within the process and the pid keeps them unique across
    // processes: user "alice", pid 4242 and the first call give "alice/sync-4242-0".
    static std::atomic<int> counter {0};
    return user + "/sync-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

} // namespace

SyncClient::SyncClient()
{
    // The static local makes the library initialise once per process, even when several clients
    // are built concurrently.
    static const int once = mosquitto_lib_init();
    (void)once;
}

SyncClient::~SyncClient() { disconnect(); }

void SyncClient::onConnect(mosquitto *, void *self, int rc, int, const mqtt5__property *)
{
    auto *c = static_cast<SyncClient *>(self);
    std::lock_guard lock(c->m_mutex);
    c->m_connack = rc;
    c->m_changed.notify_all();
}

void SyncClient::onPublish(mosquitto *, void *self, int mid, int reason, const mqtt5__property *)
{
    auto *c = static_cast<SyncClient *>(self);
    std::lock_guard lock(c->m_mutex);
    c->m_acks[mid] = reason;
    c->m_changed.notify_all();
}

void SyncClient::onSubscribe(mosquitto *, void *self, int mid, int, const int *, const mqtt5__property *)
{
    auto *c = static_cast<SyncClient *>(self);
    std::lock_guard lock(c->m_mutex);
    c->m_subacks.push_back(mid);
    c->m_changed.notify_all();
}

void SyncClient::onMessage(mosquitto *, void *self, const mosquitto_message *msg, const mqtt5__property *)
{
    auto *c = static_cast<SyncClient *>(self);
    std::lock_guard lock(c->m_mutex);
    // The payload is copied by its length, so binary payloads and embedded zero bytes survive.
    c->m_messages.push_back(
        {msg->topic, std::string(static_cast<const char *>(msg->payload), size_t(msg->payloadlen)), msg->retain});
    c->m_changed.notify_all();
}

int SyncClient::connect(const std::string &host, int port, const std::string &user, const std::string &password,
                        const std::string &clientId)
{
    disconnect();
    const std::string id = clientId.empty() ? nextClientId(user) : clientId;
    // The clean-session flag is set, so the broker keeps no session from an earlier connection
    // with this id.
    m_mosq = mosquitto_new(id.c_str(), true, this);
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_username_pw_set(m_mosq, user.c_str(), password.c_str());
    mosquitto_connect_v5_callback_set(m_mosq, &SyncClient::onConnect);
    mosquitto_publish_v5_callback_set(m_mosq, &SyncClient::onPublish);
    mosquitto_subscribe_v5_callback_set(m_mosq, &SyncClient::onSubscribe);
    mosquitto_message_v5_callback_set(m_mosq, &SyncClient::onMessage);
    {
        std::lock_guard lock(m_mutex);
        // Reset before connecting so that the wait below cannot be satisfied by the code of an
        // earlier connection.
        m_connack = -1;
    }
    const int rc = mosquitto_connect_bind_v5(m_mosq, host.c_str(), port, kKeepAlive, nullptr, nullptr);
    // The callbacks are all set before the connect and the loop thread start, so no
    // acknowledgement arrives unhandled.
    if (rc != MOSQ_ERR_SUCCESS || mosquitto_loop_start(m_mosq) != MOSQ_ERR_SUCCESS) {
        KLOG_ERROR << "cannot connect to the broker:[" << mosquitto_strerror(rc) << "]";
        return -1;
    }
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, kTimeout, [this] { return m_connack >= 0; });
    return m_connack;
}

void SyncClient::disconnect()
{
    if (!m_mosq)
        return;
    mosquitto_disconnect(m_mosq);
    // The loop thread ends after the disconnect; cancelling it could leave one of its locks held.
    mosquitto_loop_stop(m_mosq, false);
    mosquitto_destroy(m_mosq);
    m_mosq = nullptr;
    std::lock_guard lock(m_mutex);
    // Reasons left over from the old connection are dropped so that they cannot be taken for a new
    // publish with the same message id.
    m_acks.clear();
}

int SyncClient::publish(const std::string &topic, const std::string &payload, bool retained)
{
    int mid = 0;
    // QoS 1 is fixed here; the mid the library fills in is the key under which the PUBACK callback
    // stores its reason.
    if (!m_mosq
        || mosquitto_publish_v5(m_mosq, &mid, topic.c_str(), int(payload.size()), payload.data(), 1, retained,
                                nullptr)
            != MOSQ_ERR_SUCCESS)
        return -1;
    // A PUBACK that arrived before we wait stays in the map until it is taken.
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, kTimeout, [&] { return m_acks.count(mid) > 0; }))
        return -1;
    const int reason = m_acks[mid];
    m_acks.erase(mid);
    return reason;
}

bool SyncClient::subscribe(const std::string &topic)
{
    int mid = 0;
    if (!m_mosq || mosquitto_subscribe_v5(m_mosq, &mid, topic.c_str(), 1, 0, nullptr) != MOSQ_ERR_SUCCESS)
        return false;
    std::unique_lock lock(m_mutex);
    // Success means a SUBACK for this id arrived; the granted QoS codes passed to onSubscribe are
    // not kept.
    return m_changed.wait_for(lock, kTimeout, [&] {
        return std::find(m_subacks.begin(), m_subacks.end(), mid) != m_subacks.end();
    });
}

std::vector<SyncClient::Message> SyncClient::messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

bool SyncClient::waitFor(const std::string &topic, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // Messages received before the call count too, since nothing here removes them: waiting for a
    // retained topic after subscribing returns at once if it has already arrived.
    return m_changed.wait_for(lock, timeout, [&] {
        return std::any_of(m_messages.begin(), m_messages.end(), [&](const Message &m) { return m.topic == topic; });
    });
}

} // namespace kelo::devserver
