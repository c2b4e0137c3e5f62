#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;

namespace kelo::devserver {

// A blocking MQTT v5 client: the service's own connection, and a peer or onlooker in tests. Connect, QoS 1
// publish and subscribe wait for their acknowledgement; received messages are kept in arrival order.
class SyncClient
{
public:
    struct Message
    {
        std::string topic;
        std::string payload;
        bool retained = false;
    };

    SyncClient();
    ~SyncClient();
    SyncClient(const SyncClient &) = delete;
    SyncClient &operator=(const SyncClient &) = delete;

    // The CONNACK reason code (0 is success), or -1 when none came in time.
    int connect(const std::string &host, int port, const std::string &user, const std::string &password,
                const std::string &clientId = {});
    void disconnect();

    // The PUBACK reason code (below 0x80 is success), or -1 when none came in time.
    int publish(const std::string &topic, const std::string &payload, bool retained = false);
    bool subscribe(const std::string &topic);

    std::vector<Message> messages() const;
    bool waitFor(const std::string &topic, std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    static void onConnect(mosquitto *, void *self, int rc, int flags, const mqtt5__property *);
    static void onPublish(mosquitto *, void *self, int mid, int reason, const mqtt5__property *);
    static void onSubscribe(mosquitto *, void *self, int mid, int, const int *, const mqtt5__property *);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *msg, const mqtt5__property *);

    mosquitto *m_mosq = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_connack = -1;
    std::map<int, int> m_acks;     // mid → reason
    std::vector<int> m_subacks;
    std::vector<Message> m_messages;
};

} // namespace kelo::devserver
