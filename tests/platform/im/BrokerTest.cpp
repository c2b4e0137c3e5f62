/*
 * Drives the development broker through a raw synchronous MQTT client to check its access rules.
 * Credentials and token changes decide who may connect, and each account may publish only under
 * its own topics. Team membership and mute control the team topics, service messages reach the
 * user's sys channel, and accounts and retained cards survive a restart. Each test gets a fresh
 * fixture named after it, and SetUp gives alice, bob and carol tokens of the form account-token.
 */
#include "tests/platform/im/BrokerFixture.h"
#include "devserver/broker/SyncClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using kelo::devserver::TeamMember;
using kelo::devserver::TeamMemberType;
using kelo::devserver::TeamRecord;
using kelo::test::BrokerFixture;
using RawClient = kelo::devserver::SyncClient;

namespace {

// MQTT 5 reason codes below 0x80 mean success, so accepted publishes are checked with a comparison
// against 0x80 and refusals with this exact code.
constexpr int kNotAuthorised = 0x87;

// CONNACK refusals of bad credentials: bad user name or password, not authorised.
MATCHER(IsRefusal, "") { return arg == 0x86 || arg == 0x87; }

class BrokerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test here, so a broker that failed to start reports its own
        // error instead of making every connect fail.
        ASSERT_TRUE(fixture.started()) << fixture.error();
        for (const char *account : {"alice", "bob", "carol"})
            ASSERT_TRUE(fixture.broker().setAccount(account, std::string(account) + "-token"));
    }

    int connect(RawClient &client, const std::string &account)
    {
        // Uses the token SetUp gave the account. The result is the CONNACK code, with 0 meaning
        // accepted.
        return client.connect("127.0.0.1", fixture.port(), account, account + "-token");
    }

    // Built once per test object, so the state folder carries the running test's name and starts
    // empty.
    BrokerFixture fixture {::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(BrokerTest, CredentialsDecideTheConnection)
{
    RawClient client;
    EXPECT_EQ(connect(client, "alice"), 0);
    // A wrong password, an unknown account and empty credentials must each be refused with one of
    // the two credential codes.
    EXPECT_THAT(client.connect("127.0.0.1", fixture.port(), "alice", "wrong"), IsRefusal());
    EXPECT_THAT(client.connect("127.0.0.1", fixture.port(), "nobody", "x"), IsRefusal());
    EXPECT_THAT(client.connect("127.0.0.1", fixture.port(), "", ""), IsRefusal());

    ASSERT_TRUE(fixture.broker().setAccount("alice", "new-token"));
    EXPECT_THAT(connect(client, "alice"), IsRefusal()) << "the old token must stop working";
    EXPECT_EQ(client.connect("127.0.0.1", fixture.port(), "alice", "new-token"), 0);

    ASSERT_TRUE(fixture.broker().revokeAccount("alice"));
    const int afterRevoke = client.publish(fixture.topic("card/alice"), "{}");
    // Either a negative result or a failure reason code passes, because revocation may cut the
    // open socket or reject the publish, whichever comes first.
    EXPECT_TRUE(afterRevoke < 0 || afterRevoke >= 0x80) << "the open connection is cut or refused: " << afterRevoke;
    EXPECT_THAT(client.connect("127.0.0.1", fixture.port(), "alice", "new-token"), IsRefusal());
    // Setting an account again after revocation brings it back. The third token then works for
    // both connect and publish.
    ASSERT_TRUE(fixture.broker().setAccount("alice", "third-token"));
    EXPECT_EQ(client.connect("127.0.0.1", fixture.port(), "alice", "third-token"), 0);
    EXPECT_LT(client.publish(fixture.topic("card/alice"), "{}"), 0x80);
}

TEST_F(BrokerTest, AnAccountCannotReadAnotherInboxNorWriteAsAnother)
{
    RawClient alice, bob, carol;
    ASSERT_EQ(connect(alice, "alice"), 0);
    ASSERT_EQ(connect(bob, "bob"), 0);
    ASSERT_EQ(connect(carol, "carol"), 0);
    ASSERT_TRUE(alice.subscribe(fixture.topic("u/alice/#")));
    // Subscribing to another account's inbox is not refused outright. What counts is that nothing
    // of alice's is delivered to bob, which is checked at the end.
    ASSERT_TRUE(bob.subscribe(fixture.topic("u/alice/#")));
    ASSERT_TRUE(bob.subscribe(fixture.topic("u/bob/inbox/+")));

    EXPECT_LT(carol.publish(fixture.topic("u/alice/inbox/carol"), "for alice"), 0x80);
    // Carol may write into alice's inbox as long as the last level of the topic is her own name.
    EXPECT_TRUE(alice.waitFor(fixture.topic("u/alice/inbox/carol")));

    // Publishing as someone else, or on the service's channel, is refused.
    EXPECT_EQ(bob.publish(fixture.topic("u/alice/inbox/carol"), "forged"), kNotAuthorised);
    EXPECT_EQ(bob.publish(fixture.topic("u/alice/sys"), R"({"kind":"msg"})"), kNotAuthorised);
    EXPECT_EQ(bob.publish(fixture.topic("u/alice/session"), "{}"), kNotAuthorised);
    EXPECT_EQ(bob.publish(fixture.topic("card/alice"), "{}"), kNotAuthorised);
    // Card topics follow the same rule: each account may write only its own.
    EXPECT_LT(bob.publish(fixture.topic("card/bob"), "{}"), 0x80);

    // Carol's later message to bob arrives after the one to alice would have: bob saw nothing of alice's.
    EXPECT_LT(carol.publish(fixture.topic("u/bob/inbox/carol"), "for bob"), 0x80);
    ASSERT_TRUE(bob.waitFor(fixture.topic("u/bob/inbox/carol")));
    for (const RawClient::Message &m : bob.messages())
        EXPECT_EQ(m.topic.find(fixture.topic("u/alice/")), std::string::npos) << m.topic;
    for (const RawClient::Message &m : alice.messages())
        EXPECT_NE(m.payload, "forged");
}

TEST_F(BrokerTest, TeamMembershipAndMuteAreTopicRules)
{
    // Alice is the creator and unmuted, and bob is a normal member who is muted from the start.
    // Carol is not in the team.
    TeamRecord team {"T1", "Class 1", "intro", R"({"className":"C1"})",
                     {{"alice", TeamMemberType::Creator, false}, {"bob", TeamMemberType::Normal, true}}};
    ASSERT_TRUE(fixture.broker().setTeam(team));

    RawClient alice, bob, carol;
    ASSERT_EQ(connect(alice, "alice"), 0);
    ASSERT_EQ(connect(bob, "bob"), 0);
    ASSERT_EQ(connect(carol, "carol"), 0);
    ASSERT_TRUE(bob.subscribe(fixture.topic("t/T1/#")));
    ASSERT_TRUE(bob.subscribe(fixture.topic("u/bob/teams")));
    ASSERT_TRUE(carol.subscribe(fixture.topic("t/T1/#")));
    ASSERT_TRUE(carol.subscribe(fixture.topic("u/carol/inbox/+")));
    // setTeam ran before these subscriptions, so the info and team-list records can reach bob only
    // as retained copies.
    EXPECT_TRUE(bob.waitFor(fixture.topic("t/T1/info")));
    EXPECT_TRUE(bob.waitFor(fixture.topic("u/bob/teams")));

    EXPECT_LT(alice.publish(fixture.topic("t/T1/msg/alice"), "hello team"), 0x80);
    // Three refusals: bob is muted, bob may not post under alice's name, and carol is outside the
    // team.
    EXPECT_EQ(bob.publish(fixture.topic("t/T1/msg/bob"), "muted"), kNotAuthorised);
    EXPECT_EQ(bob.publish(fixture.topic("t/T1/msg/alice"), "as alice"), kNotAuthorised);
    EXPECT_EQ(carol.publish(fixture.topic("t/T1/msg/carol"), "outsider"), kNotAuthorised);
    EXPECT_TRUE(bob.waitFor(fixture.topic("t/T1/msg/alice")));

    // Lifting the mute applies to the connection that is already open.
    team.members[1].muted = false;
    // The whole record is passed again with only bob's muted flag changed. His open connection
    // must see the change without reconnecting.
    ASSERT_TRUE(fixture.broker().setTeam(team));
    EXPECT_LT(bob.publish(fixture.topic("t/T1/msg/bob"), "unmuted"), 0x80);

    // A message to carol's own inbox acts as a fence. Once it arrives, any team message she was
    // wrongly allowed to read would have arrived before it.
    EXPECT_LT(alice.publish(fixture.topic("u/carol/inbox/alice"), "fence"), 0x80);
    ASSERT_TRUE(carol.waitFor(fixture.topic("u/carol/inbox/alice")));
    for (const RawClient::Message &m : carol.messages())
        EXPECT_EQ(m.topic.find(fixture.topic("t/T1/")), std::string::npos) << "an outsider read " << m.topic;
}

TEST_F(BrokerTest, ServiceMessagesReachTheUserChannel)
{
    RawClient alice;
    ASSERT_EQ(connect(alice, "alice"), 0);
    ASSERT_TRUE(alice.subscribe(fixture.topic("u/alice/sys")));
    // The broker sends the text to alice's sys topic. Only the envelope's kind field is checked,
    // not the whole payload.
    ASSERT_TRUE(fixture.broker().sendServiceMessage("alice", "hello"));
    ASSERT_TRUE(alice.waitFor(fixture.topic("u/alice/sys")));
    EXPECT_NE(alice.messages().back().payload.find("\"kind\":\"msg\""), std::string::npos);
}

TEST_F(BrokerTest, RestartKeepsAccountsAndRetainedRecords)
{
    ASSERT_TRUE(fixture.broker().setNameCard("alice", R"({"name":"Alice"})"));
    const int port = fixture.port();
    // Stop and start act on the same Broker object, so the fixture's state folder is reused and
    // must still hold the accounts and the card.
    fixture.broker().stop();
    std::string error;
    ASSERT_TRUE(fixture.broker().start(&error)) << error;
    // Clients reconnect to the port they had, so the restart must bind the same port.
    EXPECT_EQ(fixture.port(), port);

    RawClient bob;
    // Bob's account was set before the restart, so this connect shows that accounts persisted.
    ASSERT_EQ(connect(bob, "bob"), 0);
    ASSERT_TRUE(bob.subscribe(fixture.topic("card/alice")));
    ASSERT_TRUE(bob.waitFor(fixture.topic("card/alice")));
    EXPECT_NE(bob.messages().back().payload.find("Alice"), std::string::npos);
}

} // namespace
