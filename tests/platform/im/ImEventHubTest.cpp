// The IM events on the UI thread for many receivers, against a real broker: what the sign-in brings waits for
// the first receivers and reaches every one of them in order; later receivers get what comes later.
#include "platform/im/ImEventHub.h"
#include "tests/platform/im/ImHarness.h"

#include <QCoreApplication>
#include <QTest>

using namespace kelo;
using namespace kelo::im;
using kelo::test::ImPeer;

class ImEventHubTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::BrokerFixture> m_fixture;

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<test::BrokerFixture>("hub");
        QVERIFY2(m_fixture->started(), m_fixture->error().c_str());
        for (const char *account : {"alice", "bob"})
            QVERIFY(m_fixture->broker().setAccount(account, std::string(account) + "-token"));
    }

    void theSignInBatchWaitsForTheFirstReceiversThenReachesEveryOne()
    {
        ImPeer alice(*m_fixture, "hub-alice");
        ImPeer bob(*m_fixture, "hub-bob");
        QCOMPARE(alice.login("alice"), int(kResSuccess));
        // Signing out first means Bob's two messages arrive while Alice is offline, so they come
        // in the batch of her next sign-in.
        alice.logout();
        QCOMPARE(bob.login("bob"), int(kResSuccess));
        for (const char *text : {"one", "two"})
            QCOMPARE(bob.send(ImPeer::text("alice", text)), int(kResSuccess));

        // The hub is built on Alice's client before she signs in again, so it sees the whole
        // sign-in batch.
        auto hub = std::make_unique<ImEventHub>(alice.client());
        QCOMPARE(alice.login("alice"), int(kResSuccess));
        // the two messages and the team sync, and nobody listens yet
        QTRY_COMPARE_WITH_TIMEOUT(hub->heldCount(), 3, 10000);

        std::vector<std::string> first, second, late;
        std::vector<int> syncs;
        const auto recordInto = [](std::vector<std::string> &into) {
            return [&into](const ImMessage &msg) { into.push_back(msg.content); };
        };
        // The lambda captures the vector by reference, so every vector must outlive the connection
        // to the hub.
        connect(hub.get(), &ImEventHub::messageReceived, this, recordInto(first));
        QVERIFY2(first.empty(), "released in the next turn, not inside connect");
        // This receiver is connected in the same turn as the first one, before the event loop
        // runs, so it must get the same held batch.
        connect(hub.get(), &ImEventHub::messageReceived, this, recordInto(second));
        connect(hub.get(), &ImEventHub::dataSynced, this, [&syncs](int type, int) { syncs.push_back(type); });
        const std::vector<std::string> both {"one", "two"};
        // The retrying compare spins the event loop, which is what lets the hub release what it
        // holds.
        QTRY_COMPARE_WITH_TIMEOUT(first, both, 10000);
        // A plain compare is enough here: by the time the first receiver has both messages, the
        // second has had its turn too.
        QCOMPARE(second, both);
        QCOMPARE(syncs, std::vector<int>({kSyncTeamInfo}));
        // Once released, nothing stays held, so a later receiver cannot get the batch replayed.
        QCOMPARE(hub->heldCount(), 0);

        connect(hub.get(), &ImEventHub::messageReceived, this, recordInto(late));
        QCOMPARE(bob.send(ImPeer::text("alice", "three")), int(kResSuccess));
        QTRY_COMPARE_WITH_TIMEOUT(late, std::vector<std::string>({"three"}), 10000);
        // Receivers that already got the batch keep getting new messages, in the same order as the
        // late one.
        QCOMPARE(first, std::vector<std::string>({"one", "two", "three"}));
        QCOMPARE(second, first);

        // Gone: a message that arrives afterwards is stored, and nothing touches the hub (the sanitizer build
        // sees a use after free).
        QPointer<ImEventHub> gone = hub.get();
        // Only the hub is destroyed; Alice's client lives on and still receives messages.
        hub.reset();
        QVERIFY(gone.isNull());
        // The send from Bob must succeed even though no hub remains on Alice's side.
        QCOMPARE(bob.send(ImPeer::text("alice", "four")), int(kResSuccess));
        const auto newestFromBob = [&alice] {
            std::string newest;
            bool read = false;
            alice.client().queryMsg("bob", SessionType::P2P, 1, 0,
                                    [&](int, const std::string &, SessionType, const std::vector<ImMessage> &page) {
                                        alice.record([&](test::ImEvents &) {
                                            newest = page.empty() ? std::string() : page.front().content;
                                            read = true;
                                        });
                                    });
            alice.waitUntil([&](const test::ImEvents &) { return read; });
            return newest;
        };
        // The query is retried because the newest stored message may not be "four" at the first
        // try.
        QTRY_COMPARE_WITH_TIMEOUT(newestFromBob(), std::string("four"), 10000);
        // The first receiver still holds three messages, so "four" never reached it through the
        // destroyed hub.
        QCOMPARE(first.size(), size_t(3));
    }
};

// The guiless main provides the event loop that the hub's next-turn release and the retrying
// compares rely on.
QTEST_GUILESS_MAIN(ImEventHubTest)
#include "ImEventHubTest.moc"
