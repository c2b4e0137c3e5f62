#pragma once

#include "platform/im/ImClient.h"
#include "tests/platform/im/BrokerFixture.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kelo::test {

// What one IM client has reported through its callbacks, recorded on the IM thread.
struct ImEvents
{
    std::vector<im::LoginResult> logins;
    std::vector<im::LoginResult> relogins;
    std::vector<im::KickoutInfo> kicks;
    int disconnects = 0;
    std::vector<im::ImMessage> received; // one by one and in batches, in arrival order
    int batches = 0;
    std::vector<im::SendAck> acks;
    std::vector<std::pair<int, int>> syncs;
    std::vector<im::TeamEvent> teamEvents;
    std::vector<im::NameCard> changedCards;
    std::vector<std::string> readyMedia; // paths of received files on disk
    std::vector<std::string> order;      // "sync3", "teams", "sync1000" as they happened
};

// One IM client with its own data folder, connected to the fixture's broker, and its recorded events.
class ImPeer
{
public:
    // A fresh data folder unless `keepData` (the same installation signing in again).
    ImPeer(BrokerFixture &broker, const std::string &name, std::string fileStoreUrl = {}, bool keepData = false);

    im::ImClient &client() { return m_client; }
    const std::string &dataRoot() const { return m_dataRoot; }

    // Signs in and waits for the final result code.
    int login(const std::string &account, const std::string &token);
    int login(const std::string &account) { return login(account, account + "-token"); }
    void logout();

    // Waits until the predicate holds on the recorded events.
    bool waitUntil(const std::function<bool(const ImEvents &)> &predicate,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ImEvents events();
    void record(const std::function<void(ImEvents &)> &change);

    // Sends and waits for the acknowledgement; returns its code.
    int send(im::ImMessage msg);
    static im::ImMessage text(const std::string &to, const std::string &content,
                              im::SessionType type = im::SessionType::P2P);

private:
    BrokerFixture &m_broker;
    std::string m_dataRoot;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    ImEvents m_events;
    im::ImClient m_client; // last: it goes first, with its thread, before what its callbacks touch
};

} // namespace kelo::test
