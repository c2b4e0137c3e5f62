#pragma once

#include "platform/http/Proxy.h"
#include "platform/im/EventLoop.h"

#include <functional>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;

namespace kelo::im {

// One MQTT v5 connection through libmosquitto, served by the IM loop itself: what the broker sends is read,
// and what is published is written, on the loop's thread without a hop to another thread. A connection that
// drops is opened again by itself (the delay doubling from the minimum to the maximum). Event handlers run on
// the loop from inside libmosquitto: they must not close the connection (post that).
class MqttConnection : private IoSource
{
public:
    struct Options
    {
        std::string host;
        int port = 0;
        std::string clientId;
        std::string user;
        std::string password;
        int keepAliveSeconds = 30;
        int sessionExpirySeconds = 7 * 24 * 3600; // the broker keeps the session (and queues) this long
        int reconnectMinSeconds = 1;
        int reconnectMaxSeconds = 30;
        http::ProxyRoute proxy; // direct, or through a SOCKS5 proxy (libmosquitto has no HTTP proxy)
    };
    struct Events
    {
        std::function<void(int reason)> connected; // the CONNACK reason (0 = accepted)
        std::function<void(int reason)> disconnected; // 0 = we asked for it
        std::function<void(int mid, int reason)> published;
        std::function<void(int mid)> subscribed;
        std::function<void(int mid)> unsubscribed;
        std::function<void(std::string topic, std::string payload, bool retained)> message;
    };

    MqttConnection(EventLoop &loop, Events events);
    ~MqttConnection();
    MqttConnection(const MqttConnection &) = delete;
    MqttConnection &operator=(const MqttConnection &) = delete;

    // Starts connecting; false when the broker cannot be reached at all (no CONNACK will follow).
    bool open(const Options &options, std::string *error);
    // Disconnects; never call it from an event handler. On the loop's thread, like every other call.
    void close();

    // Each returns false when libmosquitto refuses at once (this libmosquitto refuses a publish while the
    // connection is down: `notConnected` tells, as the event of the drop may still be on its way); `mid`
    // identifies the acknowledgement. A QoS 1 publish that is out when the connection drops is sent again by
    // libmosquitto after the reconnection.
    bool publish(const std::string &topic, const std::string &payload, int qos, bool retained, int *mid,
                 bool *notConnected = nullptr);
    // `noLocal`: the broker does not send this client back what it publishes itself on these topics.
    bool subscribe(const std::vector<std::string> &topics, int qos, int *mid, bool noLocal = false);
    bool unsubscribe(const std::vector<std::string> &topics, int *mid);

private:
    int fd() const override;
    bool wantsWrite() const override;
    void onReady(bool readable, bool writable) override;
    void keepAlive();
    void scheduleReconnect();
    void reconnect();

    bool useProxy(const http::ProxyRoute &proxy, std::string *error);
    static void onConnect(mosquitto *, void *self, int rc, int flags, const mqtt5__property *);
    static void onDisconnect(mosquitto *, void *self, int rc, const mqtt5__property *);
    static void onPublish(mosquitto *, void *self, int mid, int reason, const mqtt5__property *);
    static void onSubscribe(mosquitto *, void *self, int mid, int, const int *, const mqtt5__property *);
    static void onUnsubscribe(mosquitto *, void *self, int mid, const mqtt5__property *);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *msg, const mqtt5__property *);

    EventLoop &m_loop;
    Events m_events;
    mosquitto *m_mosq = nullptr;
    int m_reconnectMin = 1;
    int m_reconnectMax = 30;
    int m_reconnectDelay = 1; // seconds before the next attempt
    EventLoop::TimerId m_reconnectTimer = 0;
    EventLoop::TimerId m_keepAliveTimer = 0;
    bool m_closing = false;
};

} // namespace kelo::im
