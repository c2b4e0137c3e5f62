/*
 * Turns the IM client's callbacks into Qt signals on the hub's thread and holds them until someone
 * listens. Each forwarder copies its arguments, posts them through postTo and hands an emitting
 * closure to arrive, which emits at once or queues it in m_held. The first connection to a hub
 * signal queues one release, which opens the hub and drains m_held in order.
 */
#include "platform/im/ImEventHub.h"

#include "platform/im/ImClient.h"

#include "platform/base/Log.h"
#include "platform/base/UiThread.h"

#include <QMetaMethod>
#include <QPointer>

#include <tuple>

namespace kelo::im {

ImEventHub::ImEventHub(ImClient &client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{
    // Registered here, before any receiver exists, so that events from the sign-in onward are held
    // rather than lost.
    registerAll(true);
}

ImEventHub::~ImEventHub()
{
    registerAll(false);
    if (!m_held.empty())
        KLOG_WARN << "IM events never delivered, count:[" << m_held.size() << "]";
}

// A client callback that hands its arguments (copied) to the UI thread, where the hub emits `signal` with them.
template<typename... Args> auto ImEventHub::forwardTo(void (ImEventHub::*signal)(Args...))
{
    return [self = QPointer<ImEventHub>(this), signal](const std::decay_t<Args> &...args) {
        // Arguments are copied into the tuple on the client's thread, so the posted closure owns
        // its data.
        postTo(self, [self, signal, values = std::make_tuple(std::decay_t<Args>(args)...)] {
            ImEventHub *hub = self.data();
            hub->arrive([hub, signal, values] {
                std::apply([hub, signal](const auto &...v) { emit(hub->*signal)(v...); }, values);
            });
        });
    };
}

void ImEventHub::registerAll(bool on)
{
    ImClient &c = m_client;
    c.regAutoReloginCb(on ? LoginCallback(forwardTo(&ImEventHub::reloggedIn)) : nullptr);
    c.regKickoutCb(on ? KickoutCallback(forwardTo(&ImEventHub::kickedOut)) : nullptr);
    c.regDisconnectCb(on ? DisconnectCallback(forwardTo(&ImEventHub::disconnected)) : nullptr);
    c.regReceiveCb(on ? ReceiveCallback(forwardTo(&ImEventHub::messageReceived)) : nullptr);
    ReceiveBatchCallback batch;
    if (on) {
        // Each message goes through the single-message forwarder, so a batch of three becomes
        // three messageReceived emissions in batch order.
        batch = [receive = ReceiveCallback(forwardTo(&ImEventHub::messageReceived))](
                    const std::vector<ImMessage> &msgs) {
            KLOG_INFO << "IM messages of the time away:[" << msgs.size() << "]";
            for (const ImMessage &msg : msgs)
                receive(msg);
        };
    }
    c.regReceiveMsgsCb(std::move(batch));
    c.regAckCb(on ? AckCallback(forwardTo(&ImEventHub::acknowledged)) : nullptr);
    c.regNameCardChangedCb(on ? NameCardsCallback(forwardTo(&ImEventHub::nameCardsChanged)) : nullptr);
    c.regTeamEventCb(on ? TeamEventCallback(forwardTo(&ImEventHub::teamEvent)) : nullptr);
    c.regDataSyncCb(on ? DataSyncCallback(forwardTo(&ImEventHub::dataSynced)) : nullptr);
    c.regMediaReadyCb(on ? MediaReadyCallback(forwardTo(&ImEventHub::mediaReady)) : nullptr);
}

void ImEventHub::arrive(std::function<void()> emitSignal)
{
    // While release drains, m_open is already true but the element being emitted is still in
    // m_held, so newcomers queue behind instead of overtaking.
    if (m_open && m_held.empty())
        emitSignal();
    else
        m_held.push_back(std::move(emitSignal)); // behind what is still held or being released
}

void ImEventHub::connectNotify(const QMetaMethod &signal)
{
    QObject::connectNotify(signal);
    // Only the hub's own signals count, not inherited ones such as destroyed; m_releaseQueued
    // stops a second connection in the same turn from queueing another release.
    if (m_open || m_releaseQueued || signal.enclosingMetaObject() != &staticMetaObject)
        return;
    m_releaseQueued = true;
    QMetaObject::invokeMethod(this, &ImEventHub::release, Qt::QueuedConnection);
}

// In arrival order; what arrives meanwhile (a receiver may run a nested event loop, e.g. a message box) waits
// behind. A receiver may destroy the hub while it handles one of them.
void ImEventHub::release()
{
    if (!m_held.empty())
        KLOG_INFO << "IM events held until the first receiver:[" << m_held.size() << "]";
    m_open = true;
    const QPointer<ImEventHub> self(this);
    while (self && !m_held.empty()) {
        // Moved out but not popped: the slot stays in m_held while the signal runs, which keeps
        // arrive queueing, and is popped only if the hub survived.
        const std::function<void()> emitSignal = std::move(m_held.front());
        emitSignal();
        if (self)
            m_held.pop_front();
    }
}

} // namespace kelo::im
