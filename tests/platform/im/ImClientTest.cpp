/*
 * Exercises the IM client against the development broker, through ImPeer wrappers and raw
 * SyncClient connections that can forge what a real client would not send. The tests cover sign-in
 * results and the kicks caused by a second sign-in, a new token or a second copy of one
 * installation. They also cover reconnection after a broker restart, senders taken from the topic,
 * dropped duplicates and retained copies, commands that count only from the service, mute, offline
 * delivery, timeouts and late acknowledgements, log paging, and team and name-card sync. Each test
 * has its own broker with alice, bob and carol. Peers named after the test get their own data
 * folders, and reusing a name reopens one.
 */
#include "tests/platform/im/ImHarness.h"

#include "devserver/broker/SyncClient.h"
#include "platform/im/ImTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

using namespace kelo::im;
using kelo::devserver::SyncClient;
using kelo::devserver::TeamMember;
namespace dev = kelo::devserver;
using kelo::devserver::TeamRecord;
using kelo::test::BrokerFixture;
using kelo::test::ImEvents;
using kelo::test::ImPeer;

namespace {

class ImClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture.started()) << fixture.error();
        for (const char *account : {"alice", "bob", "carol"})
            ASSERT_TRUE(fixture.broker().setAccount(account, std::string(account) + "-token"));
    }

    static std::string name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    // Stops the broker and waits until the watching client has noticed.
    void stopBroker(ImPeer &watcher)
    {
        // The wait checks for exactly one disconnect, so this helper can be used only once per
        // watcher in a test.
        fixture.broker().stop();
        ASSERT_TRUE(watcher.waitUntil([](const ImEvents &e) { return e.disconnects == 1; }));
    }
    void startBroker()
    {
        std::string error;
        ASSERT_TRUE(fixture.broker().start(&error)) << error;
    }
    std::string peerName(const std::string &who) const { return name() + "-" + who; }

    static bool receivedContent(const ImEvents &e, const std::string &content)
    {
        return std::any_of(e.received.begin(), e.received.end(),
                           [&](const ImMessage &m) { return m.content == content; });
    }
    // Counting rather than finding is how the duplicate checks show that a message arrived exactly
    // once.
    static int countContent(const ImEvents &e, const std::string &content)
    {
        return int(std::count_if(e.received.begin(), e.received.end(),
                                 [&](const ImMessage &m) { return m.content == content; }));
    }

    BrokerFixture fixture {name()};
};

TEST_F(ImClientTest, SignInCodes)
{
    ImPeer peer(fixture, peerName("a"));
    // Broker refusals come back as kResRefused, and a failed sign-in leaves the peer able to try
    // again, as the fourth call shows.
    EXPECT_EQ(peer.login("alice", "wrong-token"), kResRefused);
    EXPECT_EQ(peer.login("nobody", "x"), kResRefused);
    EXPECT_EQ(peer.login("../alice", "x"), kResRefused) << "an account that cannot name a folder";
    EXPECT_EQ(peer.login("alice"), kResSuccess);
    const ImEvents e = peer.events();
    // The login callback reports steps: the last one is the login step, with a link step somewhere
    // before it.
    EXPECT_EQ(e.logins.back().step, kStepLogin);
    EXPECT_TRUE(std::any_of(e.logins.begin(), e.logins.end(), [](const LoginResult &r) { return r.step == kStepLink; }));
    // A successful sign-in creates the account's message log and extend database in a folder named
    // after the account.
    EXPECT_TRUE(std::filesystem::exists(peer.dataRoot() + "alice/msglog.db"));
    EXPECT_TRUE(std::filesystem::exists(peer.dataRoot() + "alice/msg_extend.db"));

    // With no broker running, sign-in gives kResForbidden, which is a different code from a
    // refusal of the credentials.
    fixture.broker().stop();
    ImPeer offline(fixture, peerName("b"));
    EXPECT_EQ(offline.login("bob"), kResForbidden) << "no broker to reach";
}

// An installation without the libmosquitto plugin: a sign-in fails as one without a broker does, and the next
// one too, instead of taking the client down.
TEST_F(ImClientTest, SignInWithoutTheMqttLibraryFails)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a process of its own: libmosquitto is looked for once
    // The body runs in a child process and reports through its exit code, which is 0 only if both
    // sign-ins gave kResForbidden. The variable is set only in the child, so the other tests still
    // find the plugin.
    EXPECT_EXIT(
        {
            setenv("KELO_PLUGIN_DIR", "/nonexistent", 1);
            ImPeer peer(fixture, peerName("a"));
            const int first = peer.login("alice");
            const int second = peer.login("alice");
            std::exit(first == kResForbidden && second == kResForbidden ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ImClientTest, SecondSignInOfTheAccountKicksTheFirst)
{
    ImPeer first(fixture, peerName("first"));
    ImPeer second(fixture, peerName("second"));
    ImPeer bob(fixture, peerName("bob"));
    ASSERT_EQ(first.login("alice"), kResSuccess);
    ASSERT_EQ(bob.login("bob"), kResSuccess);
    ASSERT_EQ(second.login("alice"), kResSuccess);

    // The first client learns of the kick through an event with the same-type reason.
    ASSERT_TRUE(first.waitUntil([](const ImEvents &e) { return !e.kicks.empty(); }));
    EXPECT_EQ(first.events().kicks.front().reason, kKickReasonSameType);

    // The newer sign-in stays and works; the kicked client does not come back.
    EXPECT_EQ(second.send(ImPeer::text("bob", "still here")), kResSuccess);
    EXPECT_TRUE(bob.waitUntil([](const ImEvents &e) { return receivedContent(e, "still here"); }));
    // A kicked client stays down, so its send fails locally instead of reconnecting.
    EXPECT_EQ(first.send(ImPeer::text("bob", "ghost")), kResLocalError);
    EXPECT_TRUE(second.events().kicks.empty());
}

TEST_F(ImClientTest, SignInElsewhereWithANewTokenKicksTheFirst)
{
    // The service hands out a new token at every sign-in; the broker then cuts the old token's connection.
    ImPeer first(fixture, peerName("first"));
    ImPeer second(fixture, peerName("second"));
    ASSERT_EQ(first.login("alice"), kResSuccess);
    // Changing the token while alice is connected is what kicks her. The second peer then signs in
    // with the new token.
    ASSERT_TRUE(fixture.broker().setAccount("alice", "second-token"));
    ASSERT_TRUE(first.waitUntil([](const ImEvents &e) { return !e.kicks.empty(); }));
    EXPECT_EQ(first.events().kicks.front().reason, kKickReasonSameType);
    ASSERT_EQ(second.login("alice", "second-token"), kResSuccess);

    // Setting the same token again changes nothing for the signed-in client.
    ASSERT_TRUE(fixture.broker().setAccount("alice", "second-token"));
    EXPECT_EQ(second.send(ImPeer::text("bob", "still signed in")), kResSuccess);
    EXPECT_TRUE(second.events().kicks.empty());
    // Not even a disconnect: setting an unchanged token must leave the connection alone.
    EXPECT_EQ(second.events().disconnects, 0);

    // Quitting and signing in again on the same installation with a fresh token: the kick that waited in the
    // session while the client was away is older than the new sign-in.
    second.logout();
    ASSERT_TRUE(fixture.broker().setAccount("alice", "third-token"));
    // Same peer name, so the second installation reopens its folder and its broker session, where
    // the old kick may still be waiting.
    ImPeer again(fixture, peerName("second"), {}, true);
    ASSERT_EQ(again.login("alice", "third-token"), kResSuccess);
    EXPECT_EQ(again.send(ImPeer::text("bob", "back again")), kResSuccess);
    // The stale kick in the session must be ignored because it is older than this sign-in.
    EXPECT_TRUE(again.events().kicks.empty());
}

TEST_F(ImClientTest, SecondCopyOfOneInstallationKicksTheFirstWithoutFlapping)
{
    // Two copies with one data folder share the client id: the broker hands the session to the newer one, the
    // older one reconnects, finds the newer marker and gives up.
    ImPeer first(fixture, peerName("copy"));
    // The same peer name gives both copies one data folder, and so one client id.
    ImPeer second(fixture, peerName("copy"), {}, true);
    ImPeer bob(fixture, peerName("bob"));
    ASSERT_EQ(first.login("alice"), kResSuccess);
    ASSERT_EQ(bob.login("bob"), kResSuccess);
    ASSERT_EQ(second.login("alice"), kResSuccess);
    ASSERT_TRUE(first.waitUntil([](const ImEvents &e) { return !e.kicks.empty(); }));
    EXPECT_EQ(first.events().kicks.front().reason, kKickReasonSameType);

    EXPECT_EQ(second.send(ImPeer::text("bob", "the newer copy")), kResSuccess);
    EXPECT_TRUE(bob.waitUntil([](const ImEvents &e) { return receivedContent(e, "the newer copy"); }));
    EXPECT_EQ(bob.send(ImPeer::text("alice", "to alice")), kResSuccess);
    EXPECT_TRUE(second.waitUntil([](const ImEvents &e) { return receivedContent(e, "to alice"); }));
    // No flapping: when the older copy reconnects, it must not take the session back from the
    // newer one.
    EXPECT_TRUE(second.events().kicks.empty());
}

TEST_F(ImClientTest, BrokerRestartDisconnectsThenReconnects)
{
    ImPeer alice(fixture, peerName("alice"));
    ImPeer bob(fixture, peerName("bob"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    ASSERT_EQ(bob.login("bob"), kResSuccess);

    // stopBroker waits for alice's disconnect before the restart, so the relogin seen below comes
    // after it.
    stopBroker(alice);
    startBroker();

    // Reconnection may take several attempts, so the wait is longer here. The relogin result must
    // show success with its relogin flag set.
    ASSERT_TRUE(alice.waitUntil([](const ImEvents &e) { return !e.relogins.empty(); }, std::chrono::seconds(20)));
    const LoginResult relogin = alice.events().relogins.back();
    EXPECT_EQ(relogin.code, kResSuccess);
    EXPECT_TRUE(relogin.relogin);
    EXPECT_TRUE(bob.waitUntil([](const ImEvents &e) { return !e.relogins.empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(alice.send(ImPeer::text("bob", "after restart")), kResSuccess);
    EXPECT_TRUE(bob.waitUntil([](const ImEvents &e) { return receivedContent(e, "after restart"); }));
    // A restart must not be mistaken for a kick.
    EXPECT_TRUE(alice.events().kicks.empty());
}

TEST_F(ImClientTest, SenderIsTheAccountOfTheTopic)
{
    ImPeer alice(fixture, peerName("alice"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    SyncClient carol;
    ASSERT_EQ(carol.connect("127.0.0.1", fixture.port(), "carol", "carol-token"), 0);

    // Carol claims to be bob in the payload; the topic says carol.
    const std::string forged = R"({"msgId":"m-forged","sessionType":0,"from":"bob","to":"alice","time":1,"type":0,"content":"hi"})";
    // Publishing under carol's own last level is allowed. Claiming bob's level is refused as not
    // authorised.
    EXPECT_LT(carol.publish(fixture.topic("u/alice/inbox/carol"), forged), 0x80);
    EXPECT_EQ(carol.publish(fixture.topic("u/alice/inbox/bob"), forged), 0x87);
    ASSERT_TRUE(alice.waitUntil([](const ImEvents &e) { return !e.received.empty(); }));
    const ImMessage got = alice.events().received.front();
    // The sender and the session come from the last level of the topic, not from the payload's
    // from field.
    EXPECT_EQ(got.sender, "carol");
    EXPECT_EQ(got.sessionId, "carol");
    // Only messages on the service channel may be marked fromService.
    EXPECT_FALSE(got.fromService);

    // The same message again (a QoS 1 redelivery) is dropped.
    EXPECT_LT(carol.publish(fixture.topic("u/alice/inbox/carol"), forged), 0x80);
    // A second message with a new id acts as a fence. Once it is in, the duplicate would have
    // arrived too if it were not dropped.
    EXPECT_LT(carol.publish(fixture.topic("u/alice/inbox/carol"),
                            R"({"msgId":"m-next","sessionType":0,"type":0,"content":"next"})"),
              0x80);
    ASSERT_TRUE(alice.waitUntil([](const ImEvents &e) { return receivedContent(e, "next"); }));
    // The repeated msgId m-forged is delivered only once.
    EXPECT_EQ(countContent(alice.events(), "hi"), 1);
}

// The client id's private part (the installation id) is readable by its owner only and reaches no other
// account; another account that connects with a client id of the same form does not disturb the user.
TEST_F(ImClientTest, AnotherAccountCannotTakeTheClientIdOver)
{
    ImPeer alice(fixture, peerName("alice"));
    ImPeer bob(fixture, peerName("bob"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    ASSERT_EQ(bob.login("bob"), kResSuccess);
    // The instance file's permission bits must be exactly owner read and owner write.
    const auto mode = std::filesystem::status(alice.dataRoot() + "instance").permissions();
    EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    SyncClient carol;
    ASSERT_EQ(carol.connect("127.0.0.1", fixture.port(), "carol", "carol-token"), 0);
    // Subscribing to alice's session topic, whether by name or by wildcard, is accepted. It must
    // still deliver nothing to carol.
    ASSERT_TRUE(carol.subscribe(fixture.topic("u/alice/session")));
    ASSERT_TRUE(carol.subscribe(fixture.topic("u/+/session")));
    // Her own topic as a fence: retained records come at the subscription, before her later publish.
    ASSERT_TRUE(carol.subscribe(fixture.topic("u/carol/inbox/carol")));
    EXPECT_LT(carol.publish(fixture.topic("u/carol/inbox/carol"), "fence"), 0x80);
    ASSERT_TRUE(carol.waitFor(fixture.topic("u/carol/inbox/carol")));
    SyncClient impostor;
    // A second carol connection uses a client id of the same account@pc/uuid form as alice's, but
    // with carol's credentials. It connects without taking over alice's session.
    EXPECT_EQ(impostor.connect("127.0.0.1", fixture.port(), "carol", "carol-token", "alice@pc/" + tools::uuid()), 0);

    ASSERT_EQ(bob.send(ImPeer::text("alice", "still here")), kResSuccess);
    ASSERT_TRUE(alice.waitUntil([](const ImEvents &e) { return receivedContent(e, "still here"); }));
    // Bob's message reached alice with no disconnect and no kick, so the impostor's client id left
    // her connection alone.
    EXPECT_EQ(alice.events().disconnects, 0);
    EXPECT_TRUE(alice.events().kicks.empty());
    for (const SyncClient::Message &m : carol.messages())
        EXPECT_EQ(m.topic.find("/session"), std::string::npos) << "another account read " << m.topic;
    EXPECT_FALSE(carol.messages().empty()) << "the fence arrived";
}

// A retained publish into an inbox or a team's message topic arrives once, live; its retained copy is not
// delivered again at later sign-ins, nor to a new installation or member.
TEST_F(ImClientTest, RetainedCopiesOnMessageTopicsAreNotReplayed)
{
    ASSERT_TRUE(fixture.broker().setTeam(TeamRecord {"T1", "Class", "", "{}",
                                                     {{"alice", dev::TeamMemberType::Normal, false},
                                                      {"carol", dev::TeamMemberType::Normal, false}}}));
    // The team's topics are subscribed once the team list is in; the team sync reports they are.
    const auto teamsSynced = [](const ImEvents &e) {
        // A sync entry pairs the sync kind with its result. A successful team-info sync marks the
        // team topics as subscribed.
        return std::count(e.syncs.begin(), e.syncs.end(), std::make_pair(int(kSyncTeamInfo), int(kResSuccess))) > 0;
    };
    ImPeer alice(fixture, peerName("alice"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    ASSERT_TRUE(alice.waitUntil(teamsSynced));
    SyncClient carol;
    ASSERT_EQ(carol.connect("127.0.0.1", fixture.port(), "carol", "carol-token"), 0);
    for (const char *topic : {"u/alice/inbox/carol", "t/T1/msg/carol"}) {
        const std::string payload = std::string(R"({"msgId":")") + tools::uuid() + R"(","type":0,"content":"pinned"})";
        // The third argument asks for a retained publish. Alice is online and gets each message
        // once, live.
        EXPECT_LT(carol.publish(fixture.topic(topic), payload, true), 0x80) << topic;
    }
    // One pinned message comes from the inbox and one from the team topic.
    ASSERT_TRUE(alice.waitUntil([](const ImEvents &e) { return countContent(e, "pinned") == 2; }));

    alice.logout();
    // The same peer signs out and in again, so the retained copies must not come back to this
    // installation.
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    ImPeer fresh(fixture, peerName("fresh")); // another installation of the account
    ASSERT_EQ(fresh.login("alice"), kResSuccess);
    ASSERT_TRUE(fresh.waitUntil(teamsSynced));
    // The broker sends the retained copies when the subscription is made, before anything published later.
    EXPECT_LT(carol.publish(fixture.topic("t/T1/msg/carol"),
                            std::string(R"({"msgId":")") + tools::uuid() + R"(","type":0,"content":"live"})"),
              0x80);
    // The live message comes after any retained copy, so once it arrives, a replay to fresh would
    // already have shown.
    ASSERT_TRUE(fresh.waitUntil([](const ImEvents &e) { return receivedContent(e, "live"); }));
    // Alice still has only the two live copies, and her new sign-in replayed none.
    EXPECT_EQ(countContent(alice.events(), "pinned"), 2);
    EXPECT_EQ(countContent(fresh.events(), "pinned"), 0);
}

TEST_F(ImClientTest, ForcedSignOutCountsOnlyFromTheService)
{
    ImPeer alice(fixture, peerName("alice"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    // The same command text travels three routes below. Only the one the broker sends as the
    // service should count as from the service.
    const std::string command = "%7B%22res%22%3A%22logout%22%2C%22logoutTicket%22%3A%22T%22%7D";

    SyncClient carol;
    ASSERT_EQ(carol.connect("127.0.0.1", fixture.port(), "carol", "carol-token"), 0);
    const std::string asService = R"({"kind":"msg","msg":{"msgId":"x1","from":"kelo-service","content":")" + command
        + R"("}})";
    // Carol forging a service envelope on alice's sys topic is refused outright.
    EXPECT_EQ(carol.publish(fixture.topic("u/alice/sys"), asService), 0x87) << "only the service writes there";
    // Sent through carol's inbox, the command reaches alice as an ordinary message from carol.
    EXPECT_LT(carol.publish(fixture.topic("u/alice/inbox/carol"),
                            R"({"msgId":"x2","type":0,"content":")" + command + R"("})"),
              0x80);
    ASSERT_TRUE(fixture.broker().sendServiceMessage("alice", command));

    ASSERT_TRUE(alice.waitUntil([](const ImEvents &e) { return e.received.size() >= 2; }));
    const ImEvents e = alice.events();
    // Exactly two messages: carol's inbox copy and the one from the service. The forged sys
    // publish never reached alice.
    ASSERT_EQ(e.received.size(), 2u);
    for (const ImMessage &m : e.received) {
        EXPECT_EQ(m.content, command);
        // fromService holds exactly for the message whose sender is the service account's name.
        EXPECT_EQ(m.fromService, m.sender == "kelo-service") << m.sender;
        // The id from the forged envelope must not appear on any received message.
        EXPECT_NE(m.clientMsgId, "x1");
    }
    EXPECT_EQ(std::count_if(e.received.begin(), e.received.end(), [](const ImMessage &m) { return m.fromService; }),
              1);
}

TEST_F(ImClientTest, MutedMemberGets802)
{
    // Alice is muted from the start, and bob is an unmuted manager.
    ASSERT_TRUE(fixture.broker().setTeam(TeamRecord {"T1", "Class", "", "{}",
                                                     {{"alice", dev::TeamMemberType::Normal, true},
                                                      {"bob", dev::TeamMemberType::Manager, false}}}));
    ImPeer alice(fixture, peerName("alice"));
    ImPeer bob(fixture, peerName("bob"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    ASSERT_EQ(bob.login("bob"), kResSuccess);

    // A muted member's team send ends with kResMuted, while the manager's send goes through.
    EXPECT_EQ(alice.send(ImPeer::text("T1", "muted words", SessionType::Team)), kResMuted);
    EXPECT_EQ(bob.send(ImPeer::text("T1", "manager words", SessionType::Team)), kResSuccess);
    ASSERT_TRUE(alice.waitUntil([](const ImEvents &e) { return receivedContent(e, "manager words"); }));
    const ImMessage got = alice.events().received.back();
    EXPECT_EQ(got.sessionType, SessionType::Team);
    EXPECT_EQ(got.sessionId, "T1");
    EXPECT_EQ(got.sender, "bob");
    EXPECT_FALSE(receivedContent(bob.events(), "manager words")) << "one's own team message is not received";

    // The failed message is in the log as failed, the sent one as sent.
    std::vector<ImMessage> page;
    // The page is newest first: bob's message, received and unread, is on top, and alice's failed
    // send is below it.
    alice.client().queryMsg("T1", SessionType::Team, 10, 0, [&](int, const std::string &, SessionType,
                                                                const std::vector<ImMessage> &msgs) {
        alice.record([&](ImEvents &) { page = msgs; });
    });
    ASSERT_TRUE(alice.waitUntil([&](const ImEvents &) { return page.size() == 2; }));
    EXPECT_EQ(page[0].status, kMsgStatusUnread);
    EXPECT_EQ(page[1].status, kMsgStatusSendFailed);
}

TEST_F(ImClientTest, MessagesSentWhileOfflineArriveAtTheNextSignIn)
{
    ImPeer alice(fixture, peerName("alice"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    {
        ImPeer bob(fixture, peerName("bob"));
        ASSERT_EQ(bob.login("bob"), kResSuccess);
        // Bob signs in once so that his installation's session exists at the broker, then leaves
        // it.
        bob.logout();
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(alice.send(ImPeer::text("bob", "while away " + std::to_string(i))), kResSuccess);

    ImPeer bobAgain(fixture, peerName("bob"), {}, true); // the same installation signs in again
    ASSERT_EQ(bobAgain.login("bob"), kResSuccess);
    ASSERT_TRUE(bobAgain.waitUntil([](const ImEvents &e) { return e.received.size() >= 3; }));
    const ImEvents e = bobAgain.events();
    // Exactly three: the queued messages are delivered once each, not repeated.
    EXPECT_EQ(e.received.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(receivedContent(e, "while away " + std::to_string(i)));
}

TEST_F(ImClientTest, SendWhileDisconnectedWaitsForTheConnectionOrFails)
{
    ImPeer alice(fixture, peerName("alice"));
    ImPeer bob(fixture, peerName("bob"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    ASSERT_EQ(bob.login("bob"), kResSuccess);
    // The broker is down and alice's client has seen the disconnect before the sends below.
    stopBroker(alice);

    // No connection within the acknowledgement time: a failure, and the message never leaves.
    EXPECT_EQ(alice.send(ImPeer::text("bob", "too late")), kResTimeout);

    // The connection comes back in time: the held message goes out once.
    ImMessage held = ImPeer::text("bob", "held");
    held.clientMsgId = tools::uuid();
    // Sent without waiting for the result. The answer comes back as an ack event, matched by the
    // client id set above.
    alice.client().sendMsg(held);
    // The broker is started only after the send is queued, within the acknowledgement time.
    startBroker();
    ASSERT_TRUE(alice.waitUntil([&](const ImEvents &e) {
        return std::any_of(e.acks.begin(), e.acks.end(), [&](const SendAck &a) { return a.clientMsgId == held.clientMsgId; });
    }));
    const ImEvents sent = alice.events();
    // The held message's send ends in success once the connection returns.
    EXPECT_EQ(sent.acks.back().code, kResSuccess);
    ASSERT_TRUE(bob.waitUntil([](const ImEvents &e) { return receivedContent(e, "held"); }, std::chrono::seconds(20)));
    // A fence message: once it arrives, any second copy of held or any copy of too late would
    // already be there.
    EXPECT_EQ(alice.send(ImPeer::text("bob", "fence")), kResSuccess);
    ASSERT_TRUE(bob.waitUntil([](const ImEvents &e) { return receivedContent(e, "fence"); }));
    EXPECT_EQ(countContent(bob.events(), "held"), 1);
    EXPECT_EQ(countContent(bob.events(), "too late"), 0);
}

TEST_F(ImClientTest, AnAcknowledgementThatComesLateReportsAFailureThenFixesTheLog)
{
    ImPeer alice(fixture, peerName("alice"));
    ImPeer bob(fixture, peerName("bob"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    ASSERT_EQ(bob.login("bob"), kResSuccess);

    // Suspending the broker delays the acknowledgement past the send's wait, so the send reports a
    // timeout while the message is still on its way.
    ASSERT_TRUE(fixture.broker().suspend(true));
    ImMessage slow = ImPeer::text("bob", "slow");
    slow.clientMsgId = tools::uuid();
    EXPECT_EQ(alice.send(slow), kResTimeout);
    ASSERT_TRUE(fixture.broker().suspend(false));
    // The message is delivered once the broker resumes, despite the timeout reported to alice.
    ASSERT_TRUE(bob.waitUntil([](const ImEvents &e) { return receivedContent(e, "slow"); }));

    // The late acknowledgement follows the delivery closely; read the log until it shows it (or time is up).
    int status = 0;
    // Reads the newest log entry up to 50 times, 100 ms apart, until the late acknowledgement
    // turns its status to sent. An empty page is stored as -1 so that the wait still ends.
    for (int attempt = 0; attempt < 50 && status != kMsgStatusSent; ++attempt) {
        int read = 0;
        alice.client().queryMsg("bob", SessionType::P2P, 1, 0, [&](int, const std::string &, SessionType,
                                                                   const std::vector<ImMessage> &page) {
            alice.record([&](ImEvents &) { read = page.empty() ? -1 : page.front().status; });
        });
        ASSERT_TRUE(alice.waitUntil([&](const ImEvents &) { return read != 0; }));
        status = read;
        if (status != kMsgStatusSent)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status, kMsgStatusSent) << "the late acknowledgement never reached the log; the layer's log is "
                                         "KELO_HOME/im-log/KeloClientChat.log";
    EXPECT_EQ(alice.events().acks.size(), 1u) << "one answer per send";
}

TEST_F(ImClientTest, MessageLogPagesNewestFirst)
{
    ImPeer alice(fixture, peerName("alice"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    for (int i = 0; i < 25; ++i) {
        ImMessage msg = ImPeer::text("bob", std::string("m").append(std::to_string(i)));
        // Each message is one second after the one before, so time orders them and serves as the
        // paging anchor.
        msg.time = 1'700'000'000'000 + i * 1000;
        ASSERT_EQ(alice.send(msg), kResSuccess);
    }
    std::vector<std::vector<ImMessage>> pages;
    // Anchor 0 asks for the newest page, and each later page starts from the oldest time of the
    // page before. An empty page leaves the anchor unchanged.
    std::int64_t anchor = 0;
    for (int round = 0; round < 4; ++round) {
        std::vector<ImMessage> page;
        bool done = false;
        alice.client().queryMsg("bob", SessionType::P2P, 10, anchor,
                                [&](int code, const std::string &, SessionType, const std::vector<ImMessage> &msgs) {
                                    alice.record([&](ImEvents &) {
                                        EXPECT_EQ(code, kResSuccess);
                                        page = msgs;
                                        done = true;
                                    });
                                });
        ASSERT_TRUE(alice.waitUntil([&](const ImEvents &) { return done; }));
        pages.push_back(page);
        // Worked example: 25 messages in pages of 10 give m24 to m15, then m14 to m5, then m4 to
        // m0, then nothing. Page 2 starting at m14 shows that the anchor's own message is not
        // repeated.
        if (!page.empty())
            anchor = page.back().time;
    }
    ASSERT_EQ(pages[0].size(), 10u);
    ASSERT_EQ(pages[1].size(), 10u);
    ASSERT_EQ(pages[2].size(), 5u);
    EXPECT_TRUE(pages[3].empty());
    EXPECT_EQ(pages[0].front().content, "m24");
    EXPECT_EQ(pages[1].front().content, "m14");
    EXPECT_EQ(pages[2].back().content, "m0");
    // The account's own messages are logged as sent, with the account as sender.
    EXPECT_EQ(pages[0].front().status, kMsgStatusSent);
    EXPECT_EQ(pages[0].front().sender, "alice");
}

TEST_F(ImClientTest, TeamsSyncInTheOrderTheTeamListCounts)
{
    // Two teams, each with the same three members: teacher as creator, bob as manager and alice as
    // a normal member.
    for (const char *id : {"T1", "T2"})
        ASSERT_TRUE(fixture.broker().setTeam(TeamRecord {id, std::string("Team ") + id, "intro", R"({"className":"C"})",
                                                         {{"teacher", dev::TeamMemberType::Creator, false},
                                                          {"bob", dev::TeamMemberType::Manager, false},
                                                          {"alice", dev::TeamMemberType::Normal, false}}}));
    ImPeer alice(fixture, peerName("alice"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    // Events come in this order: sync3 first, then the team list with two teams, then one sync1000
    // for each team.
    ASSERT_TRUE(alice.waitUntil([](const ImEvents &e) { return e.syncs.size() == 3; }));
    EXPECT_EQ(alice.events().order, (std::vector<std::string> {"sync3", "teams2", "sync1000", "sync1000"}));

    std::vector<TeamMemberInfo> members;
    TeamInfo info;
    alice.client().queryTeamMembers("T2", [&](int code, const std::string &, const std::vector<TeamMemberInfo> &m) {
        alice.record([&](ImEvents &) { members = code == kResSuccess ? m : std::vector<TeamMemberInfo> {}; });
    });
    alice.client().queryTeamInfo("T2", [&](int, const TeamInfo &i) { alice.record([&](ImEvents &) { info = i; }); });
    // Both answers are awaited together, and the members come back in the record's order.
    ASSERT_TRUE(alice.waitUntil([&](const ImEvents &) { return members.size() == 3 && !info.id.empty(); }));
    EXPECT_EQ(members[1].account, "bob");
    // The broker's creator and manager types map onto the client's member-type constants.
    EXPECT_EQ(members[1].type, kTeamMemberManager);
    EXPECT_EQ(members[0].type, kTeamMemberCreator);
    EXPECT_EQ(info.name, "Team T2");
    EXPECT_EQ(info.intro, "intro");
    EXPECT_EQ(info.custom, R"({"className":"C"})");

    // A team event from the service reaches the callback and the team's conversation.
    ASSERT_TRUE(fixture.broker().sendTeamEvent("T1", kTeamAddManager, {"carol"}));
    ASSERT_TRUE(alice.waitUntil([](const ImEvents &e) {
        return std::any_of(e.teamEvents.begin(), e.teamEvents.end(),
                           [](const TeamEvent &t) { return t.notificationId == kTeamAddManager; })
            && !e.received.empty();
    }));
    const ImEvents e = alice.events();
    const auto notification = std::find_if(e.received.begin(), e.received.end(),
                                           [](const ImMessage &m) { return m.type == kMsgNotification; });
    ASSERT_NE(notification, e.received.end());
    EXPECT_EQ(notification->sessionId, "T1");
    EXPECT_NE(notification->attach.find("\"id\":7"), std::string::npos);
    // The accounts given with the event appear in the notification's attach.
    EXPECT_NE(notification->attach.find("carol"), std::string::npos);
}

TEST_F(ImClientTest, NameCardsOnlineLocalAndMine)
{
    ASSERT_TRUE(fixture.broker().setNameCard("teacher", R"({"name":"王老师:管家","icon":"http://x/a.png","expand":{"qq":"12345"}})"));
    ImPeer alice(fixture, peerName("alice"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);

    std::vector<NameCard> online, local;
    bool onlineDone = false, localDone = false;
    // An account without a card is left out, so asking for two accounts gives one card.
    alice.client().getNameCardsOnline({"teacher", "nobody"}, [&](const std::vector<NameCard> &cards) {
        alice.record([&](ImEvents &) {
            online = cards;
            onlineDone = true;
        });
    });
    ASSERT_TRUE(alice.waitUntil([&](const ImEvents &) { return onlineDone; }));
    ASSERT_EQ(online.size(), 1u);
    EXPECT_EQ(online[0].account, "teacher");
    EXPECT_EQ(online[0].name, "王老师:管家");
    // expand comes back as the JSON text of the nested object.
    EXPECT_EQ(online[0].expand, R"({"qq":"12345"})");

    // The local query returns what the online fetch stored, icon included.
    alice.client().getNameCards({"teacher"}, [&](const std::vector<NameCard> &cards) {
        alice.record([&](ImEvents &) {
            local = cards;
            localDone = true;
        });
    });
    ASSERT_TRUE(alice.waitUntil([&](const ImEvents &) { return localDone; }));
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].icon, "http://x/a.png");

    // Later changes of a fetched card arrive as changes.
    ASSERT_TRUE(fixture.broker().setNameCard("teacher", R"({"name":"李老师"})"));
    // A card that was fetched earlier reports its later change through changedCards.
    ASSERT_TRUE(alice.waitUntil([](const ImEvents &e) {
        return std::any_of(e.changedCards.begin(), e.changedCards.end(),
                           [](const NameCard &c) { return c.name == "李老师"; });
    }));

    NameCard mine;
    mine.name = "Alice";
    mine.sign = "新的签名";
    int code = 0;
    // Updating one's own card answers with a code and also reports the card as changed, with the
    // account filled in.
    alice.client().updateMyNameCard(mine, [&](int c) { alice.record([&](ImEvents &) { code = c; }); });
    ASSERT_TRUE(alice.waitUntil([&](const ImEvents &e) {
        return code != 0 && std::any_of(e.changedCards.begin(), e.changedCards.end(), [](const NameCard &c) {
                   return c.account == "alice" && c.sign == "新的签名";
               });
    }));
    EXPECT_EQ(code, kResSuccess);
}

TEST_F(ImClientTest, ServiceKickEndsTheSession)
{
    ImPeer alice(fixture, peerName("alice"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    // A kick record on the sys channel passes its reason through unchanged. After it, sends fail
    // locally.
    ASSERT_TRUE(fixture.broker().publishToUser("alice", "sys", R"({"kind":"kick","reason":2})"));
    ASSERT_TRUE(alice.waitUntil([](const ImEvents &e) { return !e.kicks.empty(); }));
    EXPECT_EQ(alice.events().kicks.front().reason, 2);
    EXPECT_EQ(alice.send(ImPeer::text("bob", "after kick")), kResLocalError);
}

TEST_F(ImClientTest, JoiningATeamLaterAnswersItsMembersOnceTheRecordIsThere)
{
    ImPeer alice(fixture, peerName("alice"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    ASSERT_TRUE(alice.waitUntil([](const ImEvents &e) { return !e.syncs.empty(); }));
    // Alice is in no team yet, so the only sync is a successful team-info sync.
    EXPECT_EQ(alice.events().syncs, (std::vector<std::pair<int, int>> {{kSyncTeamInfo, kResSuccess}}));

    // As the team list does on event 0: ask for the members at once, while the team record may still travel.
    std::vector<TeamMemberInfo> members;
    int code = 0;
    // The member query is made from inside the event callback. It must wait for the team record to
    // arrive rather than fail.
    alice.client().regTeamEventCb([&](const TeamEvent &event) {
        if (event.notificationId != kTeamInvite)
            return;
        alice.client().queryTeamMembers(event.teamId, [&](int c, const std::string &, const std::vector<TeamMemberInfo> &m) {
            alice.record([&](ImEvents &) {
                code = c;
                members = m;
            });
        });
    });
    // The team is set before the invite event is sent, but its record may still reach the client
    // after the event does.
    ASSERT_TRUE(fixture.broker().setTeam(TeamRecord {"T7", "New", "", "{}",
                                                     {{"bob", dev::TeamMemberType::Manager, false},
                                                      {"alice", dev::TeamMemberType::Normal, false}}}));
    ASSERT_TRUE(fixture.broker().sendTeamEvent("T7", kTeamInvite, {"alice"}));
    ASSERT_TRUE(alice.waitUntil([&](const ImEvents &) { return code != 0; }));
    EXPECT_EQ(code, kResSuccess);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].type, kTeamMemberManager);
    // Clearing the callback keeps its captures, which are locals of this test, from being used
    // after they are gone.
    alice.client().regTeamEventCb({});

    // The new team's messages reach her.
    ImPeer bob(fixture, peerName("bob"));
    ASSERT_EQ(bob.login("bob"), kResSuccess);
    // Bob is an unmuted manager, so his send succeeds. Alice receiving it shows she has subscribed
    // to the new team's topics.
    EXPECT_EQ(bob.send(ImPeer::text("T7", "welcome", SessionType::Team)), kResSuccess);
    EXPECT_TRUE(alice.waitUntil([](const ImEvents &e) { return receivedContent(e, "welcome"); }));
}

} // namespace
