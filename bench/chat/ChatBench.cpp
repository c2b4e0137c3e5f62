// The chat window's figures against the bare IM layer's (the anchor, measured in the same run): opening a
// conversation of 100,000 messages until its first page is painted, the worst frame while scrolling 200 mixed
// bubbles, a burst of 1,000 messages from another account while the chat is open (each shown once, the longest
// stall of the UI thread), and the resident memory of three open chat windows.
#include "chat/CChartWnd.h"
#include "chat/ChatWindows.h"
#include "chat/VChatUI.h"
#include "chat/model/ChatText.h"
#include "controls/Controls.h"
#include "devserver/broker/Broker.h"
#include "platform/im/ImClient.h"
#include "platform/im/ImEventHub.h"
#include "platform/im/MsgLogStore.h"
#include "platform/ui/Skin.h"
#include "service/CUserManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>

using namespace kelo;
using namespace kelo::im;

namespace {

// The log written before the window opens holds kLogSize messages, the burst sends kBurst, and
// each opening figure is the median of kOpenRuns runs.
constexpr int kLogSize = 100000;
constexpr int kBurst = 1000;
constexpr int kOpenRuns = 15;
// kMe is the account signed in and whose log is filled; kPeer is both the other party and the P2P
// session id the window and the queries open.
const std::string kMe = "stu";
const std::string kPeer = "peer";

std::string home()
{
    // Every state directory of the run lives under this root and is removed before use, so
    // KELO_HOME decides where the bench writes and wipes.
    const char *h = std::getenv("KELO_HOME");
    return h ? h : "/tmp/kelo-bench";
}

double median(std::vector<double> v)
{
    // Takes the vector by value so sorting leaves the caller's order alone; with an even count it
    // picks the upper middle, e.g. four values give index 2, the third smallest; empty gives 0.
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Resident memory in MB (Linux).
double residentMb()
{
    // Reads the file word by word: the word after "VmRSS:" is the size in kB, e.g. 204800 kB gives
    // 200 MB; 0 when the key is never found.
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb / 1024;
        }
    }
    return 0;
}

// Waits on the UI thread, events flowing, until `done` or the time is up.
bool waitFor(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    // Each turn serves events for at most 5 ms, so callbacks delivered through the event loop can
    // make `done` true.
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Evaluated once more so a condition met at the very timeout still counts as success.
    return done();
}

int login(ImClient &client, const std::string &appKey, const std::string &account)
{
    std::promise<int> result;
    bool set = false;
    client.login(appKey, account, account + "-token", [&](const LoginResult &r) {
        // The callback may report several steps; it resolves on the first failure code or once the
        // login step is reached, and `set` keeps set_value to one call, as a second one would
        // throw.
        if (!set && (r.code != kResSuccess || r.step == kStepLogin)) {
            set = true;
            result.set_value(r.code);
        }
    });
    // Blocks the calling thread until the callback above has resolved the promise.
    return result.get_future().get();
}

ImMessage stored(int i)
{
    ImMessage m;
    m.clientMsgId = "log" + std::to_string(i);
    m.sessionId = kPeer;
    m.sessionType = SessionType::P2P;
    // One message in three is sent by kMe, e.g. i = 6 is from kMe and i = 7 from kPeer.
    m.sender = i % 3 == 0 ? kMe : kPeer;
    m.receiver = i % 3 == 0 ? kPeer : kMe;
    // Messages are 70,000 ms apart, counted from a fixed start.
    m.time = 1'700'000'000'000 + std::int64_t(i) * 70'000; // every other message starts a run
    m.status = kMsgStatusRead;
    // The type follows i % 5: 0 and 1 give text, 2 a file, 3 audio, 4 a sticker, so two in five
    // bubbles are text; i = 6 gives text, i = 9 a sticker.
    switch (i % 5) {
    case 0:
    case 1:
        m.content = "第 " + std::to_string(i) + " 条消息 [微笑] 详见 https://qinghe.example/x 还有一些文字让它换行换行换行";
        break;
    case 2:
        m.type = kMsgFile;
        m.attach = R"({"name":"讲义","ext":".pdf","size":123456})";
        break;
    case 3:
        m.type = kMsgAudio;
        m.attach = R"({"dur":5000})";
        break;
    default:
        m.type = kMsgCustom;
        m.attach = chat::stickerJson(QStringLiteral("qinghe"), QStringLiteral("hello"));
        break;
    }
    return m;
}

void fillLog(const std::string &dataRoot)
{
    // The log goes under the account's name inside the same dataRoot later handed to the signed-in
    // client, so it must end in a slash.
    const std::string dir = dataRoot + kMe + "/";
    std::filesystem::create_directories(dir);
    MsgLogStore store;
    store.open(dir + "msglog.db");
    std::vector<ImMessage> batch;
    for (int i = 0; i < kLogSize; ++i)
        batch.push_back(stored(i));
    // All messages are built in memory first and written in one insertAll call.
    store.insertAll(batch);
    store.close();
}

// The anchor: the layer's own answer to the first page.
double layerFirstPageMs()
{
    std::vector<double> runs;
    for (int i = 0; i < kOpenRuns; ++i) {
        std::promise<void> done;
        QElapsedTimer t;
        t.start();
        // Asks for exactly one model page, so the anchor reads as much as the window's first page
        // does.
        ImClient::instance().queryMsg(kPeer, SessionType::P2P, chat::MessageListModel::kPageSize, 0,
                                      [&](int, const std::string &, SessionType, const std::vector<ImMessage> &) {
                                          done.set_value();
                                      });
        done.get_future().wait();
        // nsecsElapsed keeps fractions of a millisecond, which this short query needs.
        runs.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(runs);
}

// From creating the chat window until its first page is painted.
double chatFirstPaintMs()
{
    std::vector<double> runs;
    for (int i = 0; i < kOpenRuns; ++i) {
        QElapsedTimer t;
        t.start();
        // Timing starts before the window is built, so construction is part of every run.
        auto *window = new chat::CChartWnd(QStringLiteral("bench"), kPeer, false);
        window->showWindow();
        chat::VChatUI *chatUi = window->chat();
        waitFor([&] { return chatUi->model().firstPageShown(); });
        // A synchronous repaint puts the painting of the first page inside the measured time.
        chatUi->listView()->viewport()->repaint();
        runs.push_back(t.nsecsElapsed() / 1e6);
        window->close();
        // Waits up to 2 s until no chat window is registered, so the next run builds a new window
        // for kPeer instead of finding this one.
        waitFor([] { return chat::ChatWindows::openCount() == 0 && !chat::ChatWindows::find(kPeer); }, 2000);
        QCoreApplication::processEvents();
    }
    return median(runs);
}

// Pages up to the list's limit, then scrolls from top to bottom; the slowest repaint.
std::pair<double, double> scrollFrames(chat::VChatUI *chatUi)
{
    chat::MessageListModel &model = chatUi->model();
    // isLoading is in the condition so a page still in flight is waited for before the model is
    // asked whether older pages remain.
    while (model.canLoadOlder() || model.isLoading()) {
        model.loadOlder();
        waitFor([&] { return !model.isLoading(); });
    }
    QListView *list = chatUi->listView();
    QScrollBar *bar = list->verticalScrollBar();
    // The first pass lays every bubble out; the second one paints what is laid out already.
    std::vector<double> frames[2];
    for (int pass = 0; pass < 2; ++pass) {
        // Steps of 60 pixels from 0 to the bar's maximum; only the repaint is timed, not setValue.
        for (int value = 0; value <= bar->maximum(); value += 60) {
            bar->setValue(value);
            QElapsedTimer t;
            t.start();
            list->viewport()->repaint();
            frames[pass].push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::printf("chat_scroll_passes: first pass worst %.2f ms median %.2f ms; second pass worst %.2f ms median %.2f ms\n",
                *std::max_element(frames[0].begin(), frames[0].end()), median(frames[0]),
                *std::max_element(frames[1].begin(), frames[1].end()), median(frames[1]));
    // The two passes are merged so the worst and median returned cover both.
    frames[0].insert(frames[0].end(), frames[1].begin(), frames[1].end());
    return {*std::max_element(frames[0].begin(), frames[0].end()), median(frames[0])};
}

// The anchor of the burst: the same 1,000 messages between two bare IM clients, until the last has arrived.
double layerBurstMs(const ImConfig &base, const std::string &appKey)
{
    ImClient sender, receiver;
    int index = 0;
    for (ImClient *c : {&sender, &receiver}) {
        ImConfig config = base;
        // Each anchor client gets its own emptied data root, so neither starts with a stored log.
        config.dataRoot = home() + "/chat-anchor-" + std::to_string(index++) + "/";
        std::filesystem::remove_all(config.dataRoot);
        c->init("KeloDataApp", config);
    }
    login(sender, appKey, "anchorA");
    login(receiver, appKey, "anchorB");
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;
    receiver.regReceiveCb([&](const ImMessage &) {
        // The receive callback may run off this thread, so the count is changed under the mutex
        // that the wait below uses.
        std::lock_guard lock(mutex);
        ++count;
        arrived.notify_all();
    });
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kBurst; ++i) {
        ImMessage msg;
        msg.clientMsgId = "anchor" + std::to_string(i);
        msg.receiver = "anchorB";
        msg.content = "burst message " + std::to_string(i);
        sender.sendMsg(msg);
    }
    std::unique_lock lock(mutex);
    // Gives up after 60 s; the time taken is then reported as it is, not flagged.
    arrived.wait_for(lock, std::chrono::seconds(60), [&] { return count >= kBurst; });
    const double ms = t.nsecsElapsed() / 1e6;
    lock.unlock();
    // Cleanup comes after the lock is released so a late callback cannot block on it.
    sender.cleanup();
    receiver.cleanup();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is built, since the platform plugin is chosen then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::skin::install(app);
    controls::registerControls();

    devserver::BrokerOptions options;
    options.stateDir = home() + "/chat-broker";
    options.appKey = "bench";
    std::filesystem::remove_all(options.stateDir);
    devserver::Broker broker(options);
    std::string error;
    // Each account is registered with the token that login() derives as account plus "-token"; any
    // failure ends the run with 1.
    if (!broker.start(&error) || !broker.setAccount(kMe, kMe + "-token") || !broker.setAccount(kPeer, kPeer + "-token")
        || !broker.setAccount("anchorA", "anchorA-token") || !broker.setAccount("anchorB", "anchorB-token")) {
        std::printf("cannot start the broker: %s\n", error.c_str());
        return 1;
    }
    const std::string dataRoot = home() + "/chat-im/";
    std::filesystem::remove_all(dataRoot);
    // The log is filled before the client is initialised on the same dataRoot.
    fillLog(dataRoot);

    ImConfig config;
    config.brokerHost = "127.0.0.1";
    config.brokerPort = broker.port();
    config.dataRoot = dataRoot;
    ImClient &me = ImClient::instance();
    me.init("KeloDataApp", config);
    auto hub = std::make_unique<ImEventHub>(me);
    // The windows get the event hub before any of them is created.
    chat::ChatWindows::setImEvents(hub.get());
    if (login(me, options.appKey, kMe) != kResSuccess) {
        std::printf("cannot sign in\n");
        return 1;
    }
    CUserManager::instance().setImAccount(kMe);
    // A second client signed in as kPeer sends the burst to the chat under test.
    ImClient peer;
    ImConfig peerConfig = config;
    peerConfig.dataRoot = home() + "/chat-peer/";
    std::filesystem::remove_all(peerConfig.dataRoot);
    peer.init("KeloDataApp", peerConfig);
    login(peer, options.appKey, kPeer);

    // 1. Opening a conversation of 100,000 messages.
    const double anchorPage = layerFirstPageMs();
    // The anchor runs first, against the same client and log, and the printed ratio divides the
    // window's time by it.
    const double firstPaint = chatFirstPaintMs();
    std::printf("chat_open_first_paint: median %.2f ms over %d openings (goal < 100 ms); anchor im layer first page "
                "%.3f ms; ratio %.1f\n",
                firstPaint, kOpenRuns, anchorPage, firstPaint / anchorPage);

    // 2. Scrolling 200 mixed bubbles.
    const double rssBefore = residentMb();
    // This window stays open for the scroll, burst and memory steps that follow.
    auto *window = new chat::CChartWnd(QStringLiteral("bench"), kPeer, false);
    window->showWindow();
    waitFor([&] { return window->chat()->model().firstPageShown(); });
    const auto [worst, typical] = scrollFrames(window->chat());
    std::printf("chat_scroll_200: worst frame %.2f ms, median %.2f ms over %d entries (goal < 16 ms)\n", worst,
                typical, window->chat()->model().rowCount());

    // 3. A burst from the other account: each shown once, the UI thread's longest stall.
    const double anchorBurst = layerBurstMs(config, options.appKey);
    std::set<std::string> burstIds;
    int appended = 0;
    // With the window as context the lambda is disconnected when the window goes; the set makes a
    // repeated id count only once.
    QObject::connect(hub.get(), &ImEventHub::messageReceived, window, [&](const ImMessage &msg) {
        if (msg.clientMsgId.rfind("burst", 0) == 0 && burstIds.insert(msg.clientMsgId).second)
            ++appended;
    });
    qint64 longestStall = 0;
    QElapsedTimer tick;
    tick.start();
    QTimer stallMeter;
    // A 1 ms timer: each timeout's restart() returns the gap since the previous one, so the
    // largest gap is the longest time the UI thread did not serve events.
    stallMeter.setInterval(1);
    QObject::connect(&stallMeter, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, tick.restart());
    });
    QElapsedTimer burstTime;
    burstTime.start();
    stallMeter.start();
    for (int i = 0; i < kBurst; ++i) {
        ImMessage msg;
        msg.clientMsgId = "burst" + std::to_string(i);
        msg.receiver = kMe;
        msg.content = "burst message " + std::to_string(i);
        peer.sendMsg(msg);
    }
    // Received by the window and on its list (arrivals are added a few per turn).
    const std::string last = "burst" + std::to_string(kBurst - 1);
    // Complete only when every id arrived once and the last one has a row in the model.
    const bool all = waitFor([&] { return appended >= kBurst && window->chat()->model().rowOf(last) >= 0; });
    stallMeter.stop();
    const double burstMs = burstTime.elapsed();
    int shown = 0;
    // Counts burst entries still on the list; fewer than kBurst can show because the model keeps
    // kLimit entries.
    for (int row = 0; row < window->chat()->model().rowCount(); ++row)
        shown += window->chat()->model().entry(row).msg.clientMsgId.rfind("burst", 0) == 0;
    std::printf("chat_burst_1000: %s, %d received once each and listed in %.0f ms, %d on the list (it keeps %d "
                "entries); longest UI stall %lld ms (goal < 50 ms)\n",
                all ? "complete" : "INCOMPLETE", appended, burstMs, shown, chat::MessageListModel::kLimit,
                static_cast<long long>(longestStall));
    std::printf("chat_burst_anchor: the bare im layer receives the 1,000 in %.0f ms; ratio %.2f\n", anchorBurst,
                burstMs / anchorBurst);

    // 4. Three chat windows.
    auto *second = new chat::CChartWnd(QStringLiteral("bench 2"), "other1", false);
    auto *third = new chat::CChartWnd(QStringLiteral("bench 3"), "other2", false);
    second->showWindow();
    third->showWindow();
    waitFor([&] { return second->chat()->model().firstPageShown() && third->chat()->model().firstPageShown(); });
    // The difference is measured from before the first of the three windows opened, so the burst's
    // messages are included in it.
    std::printf("chat_memory_three_windows: +%.1f MB resident (goal < 40 MB; before %.1f MB)\n",
                residentMb() - rssBefore, rssBefore);

    chat::ChatWindows::closeAll();
    QCoreApplication::processEvents();
    // The hub, built on `me`, is destroyed before that client is cleaned up, in reverse order of
    // creation.
    hub.reset();
    peer.cleanup();
    me.cleanup();
    broker.stop();
    return 0;
}
