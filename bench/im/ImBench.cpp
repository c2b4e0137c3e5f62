// IM throughput and latency through the layer against bare libmosquitto (the anchor), and the message-log
// page query in a conversation of 100,000 messages.
#include "devserver/broker/Broker.h"
#include "platform/im/ImClient.h"
#include "platform/im/ImTools.h"
#include "platform/im/MessageCodec.h"
#include "platform/im/MsgLogStore.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kelo::im;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBurst = 5000;     // messages of the throughput run
constexpr int kWindow = 50;      // unacknowledged messages at most
constexpr int kPingPong = 500;   // one-at-a-time round trips of the latency run
constexpr int kLogSize = 100000; // messages in the conversation of the query run
// Rounds per side; the medians of these rounds are reported.
constexpr int kRounds = 5;
// Between the burst and the ping-pong: longer than the message log's commit delay, so that the round trips
// are those of a quiet connection and not the burst's tail (on both sides alike).
constexpr std::chrono::milliseconds kSettle {300};

std::string home()
{
    const char *h = std::getenv("KELO_HOME");
    return h ? h : "/tmp/kelo-bench";
}

// One run's results: burst throughput, and latency percentiles in milliseconds of the ping-pong
// round trips.
struct Figures
{
    double perSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
};

// "<letter><number>" (built by appending: GCC 12 warns falsely about "literal" + std::string).
std::string idOf(char letter, int number)
{
    // For example, idOf('b', 42) gives "b42".
    std::string id(1, letter);
    id += std::to_string(number);
    return id;
}

// Nearest rank by truncation: index floor(p * n), capped at the last. For n = 500 and p = 0.99 it
// is 495; for n = 5 and p = 0.5 it is 2. An empty vector gives 0, and the copy keeps the caller's
// order.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Counts arrivals and wakes the sender: shared by both transports.
struct Meter
{
    // One mutex guards the counters, the send times and the latencies, which transport callbacks
    // and the sending thread both touch.
    std::mutex mutex;
    std::condition_variable changed;
    int acked = 0;
    int received = 0;
    // Only ids passed to sending() get a send time, so burst arrivals raise received but add no
    // latency.
    std::map<std::string, Clock::time_point> sentAt;
    std::vector<double> latencies;

    void ack()
    {
        std::lock_guard lock(mutex);
        ++acked;
        changed.notify_all();
    }
    void arrive(const std::string &id)
    {
        const auto now = Clock::now();
        std::lock_guard lock(mutex);
        // An arrival with an unknown or empty id is still counted.
        if (auto s = sentAt.find(id); s != sentAt.end())
            latencies.push_back(std::chrono::duration<double, std::milli>(now - s->second).count());
        ++received;
        changed.notify_all();
    }
    void sending(const std::string &id)
    {
        std::lock_guard lock(mutex);
        sentAt[id] = Clock::now();
    }
    void waitFor(const std::function<bool()> &done)
    {
        std::unique_lock lock(mutex);
        // Waits at most 60 s; a timeout just returns, and measure goes on with the counts it has.
        changed.wait_for(lock, std::chrono::seconds(60), done);
    }
};

// Runs the throughput burst and the ping-pong with a send function that reports to the meter.
Figures measure(Meter &meter, const std::function<void(int, const std::string &)> &send)
{
    const auto start = Clock::now();
    for (int i = 0; i < kBurst; ++i) {
        // Message i goes out only while fewer than kWindow (50) sent messages lack an
        // acknowledgement; i = 50 waits until acked >= 1. The predicate runs under the meter's
        // mutex.
        meter.waitFor([&] { return i - meter.acked < kWindow; });
        send(i, idOf('b', i));
    }
    // The burst's time ends when all its messages were both received and acknowledged.
    meter.waitFor([&] { return meter.received >= kBurst && meter.acked >= kBurst; });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(kSettle);
    for (int i = 0; i < kPingPong; ++i) {
        // The burst's arrivals count too, so round trip i waits for received to reach kBurst + i +
        // 1; the first waits for 5001.
        const int expected = kBurst + i + 1;
        const std::string id = idOf('p', i);
        // The send time is taken before the send, so latency spans publish to arrival.
        meter.sending(id);
        send(kBurst + i, id);
        meter.waitFor([&] { return meter.received >= expected; });
    }
    // Locked because transport threads may still touch the latencies.
    std::lock_guard lock(meter.mutex);
    // Throughput is kBurst / seconds; 5000 messages in 0.25 s give 20000 msg/s.
    return {kBurst / seconds, percentile(meter.latencies, 0.5), percentile(meter.latencies, 0.99)};
}

Figures median(std::vector<Figures> runs)
{
    // The member pointer selects one field. Each field's median is taken on its own, so the three
    // figures may come from different rounds.
    const auto pick = [&](auto member) {
        std::vector<double> values;
        for (const Figures &f : runs)
            values.push_back(f.*member);
        return percentile(values, 0.5);
    };
    return {pick(&Figures::perSecond), pick(&Figures::p50Ms), pick(&Figures::p99Ms)};
}

std::string payloadFor(const std::string &id)
{
    ImMessage msg;
    msg.clientMsgId = id;
    msg.sender = "alice";
    msg.receiver = "bob";
    // Fixed time and 100-byte content give every anchor payload the same shape, apart from its id.
    msg.time = 1'700'000'000'000;
    msg.content = std::string(100, 'x');
    return codec::encodeMessage(msg);
}

// ---- the anchor: two bare libmosquitto clients in this process ----

struct BareClient
{
    mosquitto *mosq = nullptr;
    Meter *meter = nullptr;
    // Set by the connect callback under mutex; anchorRun waits on cv until it is true.
    bool connected = false;
    std::mutex mutex;
    std::condition_variable cv;
};

Figures anchorRun(int port, const std::string &prefix)
{
    Meter meter;
    BareClient sender, receiver;
    for (BareClient *c : {&sender, &receiver}) {
        c->meter = &meter;
        const std::string user = c == &sender ? "alice" : "bob";
        // Clean session; the struct is the userdata through which the captureless callbacks find
        // their client.
        c->mosq = mosquitto_new((user + "-anchor").c_str(), true, c);
        mosquitto_int_option(c->mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
        mosquitto_int_option(c->mosq, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_username_pw_set(c->mosq, user.c_str(), (user + "-token").c_str());
        mosquitto_connect_v5_callback_set(c->mosq, [](mosquitto *, void *self, int, int, const mosquitto_property *) {
            auto *c = static_cast<BareClient *>(self);
            std::lock_guard lock(c->mutex);
            c->connected = true;
            c->cv.notify_all();
        });
        // Called when a publish completes, for QoS 1 once the broker's PUBACK arrives; that counts
        // as the acknowledgement.
        mosquitto_publish_v5_callback_set(c->mosq, [](mosquitto *, void *self, int, int, const mosquitto_property *) {
            static_cast<BareClient *>(self)->meter->ack();
        });
        mosquitto_message_v5_callback_set(c->mosq, [](mosquitto *, void *self, const mosquitto_message *m,
                                                      const mosquitto_property *) {
            // The same work a receiver must do at least: read the id out of the message.
            const auto msg = codec::decodeMessage(std::string(static_cast<const char *>(m->payload), size_t(m->payloadlen)));
            // A payload that fails to decode arrives with an empty id: counted, not timed.
            static_cast<BareClient *>(self)->meter->arrive(msg ? msg->clientMsgId : std::string());
        });
        // Keepalive 30 s; loop_start gives each client its own network thread, and each client is
        // connected before the next is set up.
        mosquitto_connect_bind_v5(c->mosq, "127.0.0.1", port, 30, nullptr, nullptr);
        mosquitto_loop_start(c->mosq);
        std::unique_lock lock(c->mutex);
        c->cv.wait(lock, [&] { return c->connected; });
    }
    int mid = 0;
    // QoS 1 subscription to every sender's topic in bob's inbox, under the broker's prefix.
    mosquitto_subscribe_v5(receiver.mosq, &mid, (prefix + "u/bob/inbox/+").c_str(), 1, 0, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the SUBACK
    const std::string topic = prefix + "u/bob/inbox/alice";
    const Figures figures = measure(meter, [&](int, const std::string &id) {
        const std::string payload = payloadFor(id);
        // QoS 1, not retained, message id not requested.
        mosquitto_publish_v5(sender.mosq, nullptr, topic.c_str(), int(payload.size()), payload.data(), 1, false, nullptr);
    });
    for (BareClient *c : {&sender, &receiver}) {
        mosquitto_disconnect(c->mosq);
        // With force false, loop_stop waits for the network thread to end after the disconnect.
        mosquitto_loop_stop(c->mosq, false);
        mosquitto_destroy(c->mosq);
    }
    return figures;
}

// ---- the same traffic through the IM layer ----

Figures layerRun(int port, const std::string &appKey)
{
    Meter meter;
    ImClient alice, bob;
    for (ImClient *c : {&alice, &bob}) {
        ImConfig config;
        config.brokerHost = "127.0.0.1";
        config.brokerPort = port;
        config.dataRoot = home() + (c == &alice ? "/im-alice/" : "/im-bob/");
        // Each client gets its own data root, cleared, so no stored state carries over from an
        // earlier round.
        std::filesystem::remove_all(config.dataRoot);
        c->init("KeloDataApp", config);
        bool done = false;
        std::mutex m;
        std::condition_variable cv;
        c->login(appKey, c == &alice ? "alice" : "bob", c == &alice ? "alice-token" : "bob-token",
                 [&](const LoginResult &r) {
                     // A failed login also unblocks the wait; the run then proceeds regardless.
                     if (r.code != kResSuccess || r.step == kStepLogin) {
                         std::lock_guard lock(m);
                         done = true;
                         cv.notify_all();
                     }
                 });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done; });
    }
    // Registered after login, both feed the same meter as the anchor's callbacks.
    alice.regAckCb([&](const SendAck &) { meter.ack(); });
    bob.regReceiveCb([&](const ImMessage &msg) { meter.arrive(msg.clientMsgId); });
    const Figures figures = measure(meter, [&](int, const std::string &id) {
        ImMessage msg;
        msg.clientMsgId = id;
        msg.receiver = "bob";
        msg.content = std::string(100, 'x');
        alice.sendMsg(msg);
    });
    return figures;
}

// ---- the message log ----

void logRun()
{
    const std::string dir = home() + "/msglog-bench/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    MsgLogStore store;
    store.open(dir + "msglog.db");
    std::vector<ImMessage> batch;
    for (int i = 0; i < kLogSize; ++i) {
        ImMessage msg;
        msg.clientMsgId = idOf('m', i);
        // Every tenth message goes to "other", so T1 holds 90,000 of the 100,000.
        msg.sessionId = i % 10 == 0 ? "other" : "T1"; // another conversation interleaved
        msg.sessionType = SessionType::Team;
        msg.sender = "alice";
        // Messages are 1000 ms apart: message i has time base + i * 1000.
        msg.time = 1'700'000'000'000 + std::int64_t(i) * 1000;
        msg.content = std::string(100, 'x');
        batch.push_back(msg);
    }
    const auto fillStart = Clock::now();
    // The whole fill is one timed insertAll call.
    store.insertAll(batch);
    const double fillSeconds = std::chrono::duration<double>(Clock::now() - fillStart).count();

    for (int limit : {10, 20}) {
        std::vector<double> newest, deep;
        for (int i = 0; i < 1000; ++i) {
            auto t0 = Clock::now();
            const auto page = store.query("T1", SessionType::Team, limit, 0);
            auto t1 = Clock::now();
            // base + 50,000,000 ms is the time of m50000; the id moves from m50001 upward, one
            // step per iteration, so each query starts from a slightly different point.
            const auto older = store.query("T1", SessionType::Team, limit, 1'700'000'000'000 + 50'000'000,
                                           idOf('m', 50'001 + i));
            auto t2 = Clock::now();
            // A short page is only reported; its timings are still recorded.
            if (page.size() != size_t(limit) || older.size() != size_t(limit))
                std::printf("unexpected page size\n");
            newest.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            deep.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        }
        std::printf("im_msglog_page_%d: newest page p50 %.3f ms p99 %.3f ms; page at the middle p50 %.3f ms "
                    "p99 %.3f ms (goal < 5 ms)\n",
                    limit, percentile(newest, 0.5), percentile(newest, 0.99), percentile(deep, 0.5),
                    percentile(deep, 0.99));
    }
    std::printf("im_msglog_fill: %d messages stored in %.2f s\n", kLogSize, fillSeconds);
}

} // namespace

int main()
{
    mosquitto_lib_init();
    kelo::devserver::BrokerOptions options;
    options.stateDir = home() + "/broker";
    options.appKey = "bench";
    // The broker starts from an empty state directory each run.
    std::filesystem::remove_all(options.stateDir);
    kelo::devserver::Broker broker(options);
    std::string error;
    if (!broker.start(&error) || !broker.setAccount("alice", "alice-token") || !broker.setAccount("bob", "bob-token")) {
        std::printf("cannot start the broker: %s\n", error.c_str());
        return 1;
    }
    // Interleaved rounds, so that a busy moment of the machine hits both sides alike; the medians count.
    std::vector<Figures> anchors, layers;
    for (int round = 0; round < kRounds; ++round) {
        // The prefix keeps the anchor's topics in the broker's namespace, so both sides route
        // alike.
        anchors.push_back(anchorRun(broker.port(), broker.topicPrefix()));
        layers.push_back(layerRun(broker.port(), options.appKey));
    }
    const Figures anchor = median(anchors);
    const Figures layer = median(layers);
    std::printf("im_anchor_bare_libmosquitto: %.0f msg/s, round trip p50 %.3f ms p99 %.3f ms\n", anchor.perSecond,
                anchor.p50Ms, anchor.p99Ms);
    std::printf("im_layer: %.0f msg/s, round trip p50 %.3f ms p99 %.3f ms\n", layer.perSecond, layer.p50Ms,
                layer.p99Ms);
    std::printf("im_throughput_ratio: %.2f (layer / anchor, medians of %d rounds, goal >= 0.80)\n",
                layer.perSecond / anchor.perSecond, kRounds);
    // Ratios above 1 mean the layer's round trips were slower.
    std::printf("im_latency_ratio: p50 %.2f, p99 %.2f (layer / anchor)\n", layer.p50Ms / anchor.p50Ms,
                layer.p99Ms / anchor.p99Ms);
    // The broker is stopped first, so the log run is timed without it.
    broker.stop();
    logRun();
    return 0;
}
