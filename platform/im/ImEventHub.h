#pragma once

#include "platform/im/ImTypes.h"

#include <QObject>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kelo::im {

class ImClient;

// The IM client's events on the UI thread, for any number of receivers. The hub is the only registrant of the
// client's callbacks; each callback is handed to the UI thread (nothing of the hub is touched on the IM thread)
// and re-emitted as a signal there. A batch of messages is emitted as one messageReceived per message, in order.
//
// What arrives before anyone listens (the sign-in's batch: messages and commands queued while the account was
// away, the team sync) is held, in order, until the first receiver connects to one of the signals. It is then
// emitted in the next turn of the UI event loop, so that every receiver connected in the same turn gets it (a
// window connects all its signals in its constructor). The first connection releases it, never a call someone
// has to remember: a receiver that comes up late or not at all cannot hold events for ever or lose them.
//
//   kelo::im::ImEventHub hub(kelo::im::ImClient::instance());   // before the sign-in
//   connect(&hub, &ImEventHub::messageReceived, window, &Window::onMessage);
//
// One hub per client at a time. Destroy it on the UI thread before the client: its destructor unregisters the
// callbacks, and afterwards no callback of the client reaches it.
class ImEventHub : public QObject
{
    Q_OBJECT
public:
    explicit ImEventHub(ImClient &client, QObject *parent = nullptr);
    ~ImEventHub() override;

    // Events waiting for the first receiver.
    int heldCount() const { return int(m_held.size()); }

signals:
    void reloggedIn(const kelo::im::LoginResult &result); // the automatic reconnection's outcome
    void kickedOut(const kelo::im::KickoutInfo &info);
    void disconnected();
    void messageReceived(const kelo::im::ImMessage &msg);
    void acknowledged(const kelo::im::SendAck &ack);
    void nameCardsChanged(const std::vector<kelo::im::NameCard> &cards);
    void teamEvent(const kelo::im::TeamEvent &event);
    void dataSynced(int syncType, int status);
    void mediaReady(int code, const std::string &clientMsgId, const std::string &path);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    template<typename... Args> auto forwardTo(void (ImEventHub::*signal)(Args...));
    void registerAll(bool on);
    void arrive(std::function<void()> emitSignal);
    void release();

    ImClient &m_client;
    std::deque<std::function<void()>> m_held;
    bool m_open = false;
    bool m_releaseQueued = false;
};

} // namespace kelo::im
