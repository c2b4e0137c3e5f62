#include "platform/im/MqttConnection.h"

#include "platform/base/Log.h"
#include "platform/im/Mosquitto.h"

namespace kelo::im {

namespace {

std::vector<char *> cStrings(const std::vector<std::string> &texts)
{
    std::vector<char *> out;
    for (const std::string &t : texts)
        out.push_back(const_cast<char *>(t.c_str()));
    return out;
}

} // namespace

MqttConnection::MqttConnection(Events events)
    : m_events(std::move(events))
{
}

MqttConnection::~MqttConnection()
{
    close();
}

void MqttConnection::onConnect(mosquitto *, void *self, int rc, int, const mqtt5__property *)
{
    static_cast<MqttConnection *>(self)->m_events.connected(rc);
}

void MqttConnection::onDisconnect(mosquitto *, void *self, int rc, const mqtt5__property *)
{
    static_cast<MqttConnection *>(self)->m_events.disconnected(rc);
}

void MqttConnection::onPublish(mosquitto *, void *self, int mid, int reason, const mqtt5__property *)
{
    static_cast<MqttConnection *>(self)->m_events.published(mid, reason);
}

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
    const std::string payload(static_cast<const char *>(msg->payload), size_t(msg->payloadlen));
    static_cast<MqttConnection *>(self)->m_events.message(msg->topic, payload, msg->retain);
}

bool MqttConnection::useProxy(const http::ProxyRoute &proxy, std::string *error)
{
    if (proxy.via != http::ProxyRoute::Via::Socks5)
        return true;
    const MosquittoApi &mosq = mosquittoLib();
    const int rc = mosq.mosquitto_socks5_set(m_mosq, proxy.host.c_str(), proxy.port,
                                             proxy.user.empty() ? nullptr : proxy.user.c_str(),
                                             proxy.user.empty() ? nullptr : proxy.password.c_str());
    if (rc != MOSQ_ERR_SUCCESS && error)
        *error = std::string("the SOCKS5 proxy cannot be used: ") + mosq.mosquitto_strerror(rc);
    return rc == MOSQ_ERR_SUCCESS;
}

bool MqttConnection::open(const Options &options, std::string *error)
{
    close();
    const MosquittoApi &mosq = mosquittoLib();
    // Clean start off: the broker keeps the subscriptions and queues what arrives while we are away.
    m_mosq = mosq.mosquitto_new(options.clientId.c_str(), false, this);
    if (!m_mosq) {
        if (error)
            *error = "cannot create the MQTT client";
        return false;
    }
    mosq.mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosq.mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosq.mosquitto_username_pw_set(m_mosq, options.user.c_str(), options.password.c_str());
    mosq.mosquitto_reconnect_delay_set(m_mosq, unsigned(options.reconnectMinSeconds),
                                       unsigned(options.reconnectMaxSeconds), true);
    mosq.mosquitto_connect_v5_callback_set(m_mosq, &MqttConnection::onConnect);
    mosq.mosquitto_disconnect_v5_callback_set(m_mosq, &MqttConnection::onDisconnect);
    mosq.mosquitto_publish_v5_callback_set(m_mosq, &MqttConnection::onPublish);
    mosq.mosquitto_subscribe_v5_callback_set(m_mosq, &MqttConnection::onSubscribe);
    mosq.mosquitto_unsubscribe_v5_callback_set(m_mosq, &MqttConnection::onUnsubscribe);
    mosq.mosquitto_message_v5_callback_set(m_mosq, &MqttConnection::onMessage);

    if (!useProxy(options.proxy, error)) {
        mosq.mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
        return false;
    }
    mosquitto_property *props = nullptr;
    mosq.mosquitto_property_add_int32(&props, MQTT_PROP_SESSION_EXPIRY_INTERVAL,
                                      uint32_t(options.sessionExpirySeconds));
    const int rc = mosq.mosquitto_connect_bind_v5(m_mosq, options.host.c_str(), options.port,
                                                  options.keepAliveSeconds, nullptr, props);
    mosq.mosquitto_property_free_all(&props);
    if (rc != MOSQ_ERR_SUCCESS || mosq.mosquitto_loop_start(m_mosq) != MOSQ_ERR_SUCCESS) {
        if (error)
            *error = rc == MOSQ_ERR_ERRNO ? "the broker cannot be reached" : mosq.mosquitto_strerror(rc);
        mosq.mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
        return false;
    }
    return true;
}

void MqttConnection::close()
{
    if (!m_mosq)
        return;
    const MosquittoApi &mosq = mosquittoLib();
    mosq.mosquitto_disconnect(m_mosq);
    mosq.mosquitto_loop_stop(m_mosq, false);
    mosq.mosquitto_destroy(m_mosq);
    m_mosq = nullptr;
}

bool MqttConnection::publish(const std::string &topic, const std::string &payload, int qos, bool retained,
                             int *mid, bool *notConnected)
{
    if (!m_mosq)
        return false;
    const MosquittoApi &mosq = mosquittoLib();
    const int rc = mosq.mosquitto_publish_v5(m_mosq, mid, topic.c_str(), int(payload.size()), payload.data(),
                                             qos, retained, nullptr);
    if (notConnected)
        *notConnected = rc == MOSQ_ERR_NO_CONN;
    if (rc != MOSQ_ERR_SUCCESS)
        KLOG_WARN << "publish refused by the MQTT library:[" << mosq.mosquitto_strerror(rc) << "]";
    return rc == MOSQ_ERR_SUCCESS;
}

bool MqttConnection::subscribe(const std::vector<std::string> &topics, int qos, int *mid, bool noLocal)
{
    if (!m_mosq || topics.empty())
        return false;
    const MosquittoApi &mosq = mosquittoLib();
    std::vector<char *> list = cStrings(topics);
    return mosq.mosquitto_subscribe_multiple(m_mosq, mid, int(list.size()), list.data(), qos,
                                             noLocal ? MQTT_SUB_OPT_NO_LOCAL : 0, nullptr)
        == MOSQ_ERR_SUCCESS;
}

bool MqttConnection::unsubscribe(const std::vector<std::string> &topics, int *mid)
{
    if (!m_mosq || topics.empty())
        return false;
    const MosquittoApi &mosq = mosquittoLib();
    std::vector<char *> list = cStrings(topics);
    return mosq.mosquitto_unsubscribe_multiple(m_mosq, mid, int(list.size()), list.data(), nullptr)
        == MOSQ_ERR_SUCCESS;
}

} // namespace kelo::im
