// The devserver with its broker: the IM account handed out at sign-in works, topic rules keep accounts
// apart, and the forced sign-out command arrives on the user's service topic in the client's encoding.
#include "devserver/SignCheck.h"
#include "devserver/broker/SyncClient.h"
#include "tests/devserver/HttpSupport.h"

#include <chrono>
#include <thread>

using namespace kelo::testing;
using kelo::devserver::SyncClient;
using kelo::json::textOf;

namespace {

// One server with its broker is shared by every test in this suite; s_server, signOn and adminPost
// come from DevServerSuite.
class WithBroker : public DevServerSuite
{
protected:
    // An empty option list leaves the broker running; the other suites pass --no-broker.
    static void SetUpTestSuite() { startServer({}); }

    struct Im
    {
        std::string account, token, appKey, ticket;
    };
    // Signs on through pc/pc-lg with the given mobile number and a fixed password; the IM fields
    // come from the reply's data object and the ticket from its top level.
    Im signIn(const std::string &account)
    {
        const Json::Value r = signOn("pc/pc-lg", "m=" + account + "&p=kelo123&source=pc");
        return {textOf(r["data"], "account"), textOf(r["data"], "token"), textOf(r["data"], "appKey"), textOf(r, "ticket")};
    }
    // Every topic below is built under this prefix; an appKey A gives "kelo/A/".
    std::string prefix(const Im &im) const { return "kelo/" + im.appKey + "/"; }
};

} // namespace

TEST_F(WithBroker, AccountsReadOnlyTheirOwnInboxAndPublishOnlyAsThemselves)
{
    // The broker port must be positive before any connection is attempted.
    ASSERT_GT(s_server->brokerPort(), 0);
    const Im alice = signIn("13800000001");
    Json::Value teacher;
    teacher["account"] = "tea101_1";
    // The teacher account gets its token from an admin control rather than a sign-in; value()
    // expects the reply body to parse as a JSON object.
    const Json::Value bob = kelo::json::parseObject(adminPost("/__admin/im/account", teacher)->body).value();
    ASSERT_FALSE(alice.token.empty());

    SyncClient a;
    SyncClient b;
    // connect returns 0 on success, and the last argument is the client id, account@pc/ followed
    // by a suffix that differs in each test.
    ASSERT_EQ(a.connect("127.0.0.1", s_server->brokerPort(), alice.account, alice.token, alice.account + "@pc/test-a"), 0);
    ASSERT_EQ(b.connect("127.0.0.1", s_server->brokerPort(), "tea101_1", textOf(bob, "token"), "tea101_1@pc/test-b"), 0);
    EXPECT_NE(SyncClient().connect("127.0.0.1", s_server->brokerPort(), alice.account, "wrong-token"), 0);

    const std::string p = prefix(alice);
    // The broker accepts this subscription, so the scan of received topics below is what shows
    // that the accounts are kept apart.
    ASSERT_TRUE(a.subscribe(p + "u/tea101_1/inbox/#")); // someone else's inbox: granted, but nothing arrives
    ASSERT_TRUE(a.subscribe(p + "u/" + alice.account + "/inbox/#"));
    // Throughout these tests a publish result below 0x80 counts as accepted and 0x87 counts as
    // refused.
    EXPECT_LT(b.publish(p + "u/tea101_1/inbox/tea101_1", R"({"content":"for the teacher"})"), 0x80);
    EXPECT_LT(b.publish(p + "u/" + alice.account + "/inbox/tea101_1", R"({"content":"for alice"})"), 0x80);
    // The scan runs only after a message on alice's own inbox has arrived.
    ASSERT_TRUE(a.waitFor(p + "u/" + alice.account + "/inbox/tea101_1"));
    for (const SyncClient::Message &m : a.messages())
        EXPECT_NE(m.topic, p + "u/tea101_1/inbox/tea101_1");
    // publishing as another account, or on the service's topic, is refused
    EXPECT_EQ(a.publish(p + "u/tea101_1/inbox/tea101_2", "{}"), 0x87);
    EXPECT_EQ(a.publish(p + "t/t101/msg/tea101_1", "{}"), 0x87);
    EXPECT_EQ(a.publish(p + "u/tea101_1/sys", "{}"), 0x87);
    // The team message topic is accepted when its last segment is the publisher's own account.
    EXPECT_LT(a.publish(p + "t/t101/msg/" + alice.account, R"({"content":"hello class"})"), 0x80);
}

TEST_F(WithBroker, ForcedSignOutArrivesOnTheServiceTopic)
{
    const Im alice = signIn("13800000001");
    SyncClient a;
    ASSERT_EQ(a.connect("127.0.0.1", s_server->brokerPort(), alice.account, alice.token, alice.account + "@pc/test-c"), 0);
    // The service topic is u/<account>/sys under the prefix.
    const std::string topic = prefix(alice) + "u/" + alice.account + "/sys";
    ASSERT_TRUE(a.subscribe(topic));
    Json::Value order;
    order["account"] = "13800000001";
    order["res"] = "uppwd";
    order["msg"] = "您的密码已修改，请重新登录";
    // The logout control is addressed by mobile number, but the command arrives on the IM
    // account's topic.
    ASSERT_EQ(adminPost("/__admin/logout", order)->status, 200);
    ASSERT_TRUE(a.waitFor(topic));
    // The newest message is taken as the command; its msg.content carries the encoded text.
    const Json::Value command = kelo::json::parseObject(a.messages().back().payload).value();
    const std::string content = textOf(command["msg"], "content");
    // the content is URL-encoded JSON whose "msg" is URL-encoded once more
    const Json::Value decoded = kelo::json::parseObject(kelo::devserver::sign::urlDecode(content)).value();
    EXPECT_EQ(textOf(decoded, "res"), "uppwd");
    // The logoutTicket must be the ticket from this same sign-in.
    EXPECT_EQ(textOf(decoded, "logoutTicket"), alice.ticket);
    EXPECT_EQ(kelo::devserver::sign::urlDecode(textOf(decoded, "msg")), "您的密码已修改，请重新登录");
}

TEST_F(WithBroker, KickRevokesTheToken)
{
    const Im alice = signIn("13800000001");
    Json::Value kick;
    kick["account"] = "13800000001";
    // The answer names the IM account rather than the mobile number that the kick was addressed
    // to.
    expectControlAnswer(adminPost("/__admin/kick", kick), true, "kicked " + alice.account + " with reason 1");
    // After the kick, the token from the earlier sign-in can no longer connect.
    EXPECT_NE(SyncClient().connect("127.0.0.1", s_server->brokerPort(), alice.account, alice.token), 0);
}

// Team events change who may read and write the team: a kicked member's next message is refused and the
// team leaves the retained list; invited again, the member may write again.
TEST_F(WithBroker, TeamEventsChangeMembership)
{
    const Im alice = signIn("13800000001");
    SyncClient a;
    ASSERT_EQ(a.connect("127.0.0.1", s_server->brokerPort(), alice.account, alice.token, alice.account + "@pc/test-m"), 0);
    const std::string teams = prefix(alice) + "u/" + alice.account + "/teams";
    const std::string say = prefix(alice) + "t/t101/msg/" + alice.account;
    // Before any team event, alice may publish on t101's message topic.
    ASSERT_LT(a.publish(say, "{}"), 0x80);
    // Posts a team event for t101 that names only alice and returns the HTTP status; ids 1 and 0
    // are used as kick and invite, as the comments at the calls say.
    const auto event = [&](int id) {
        Json::Value body;
        body["teamId"] = "t101";
        body["id"] = id;
        body["accounts"].append(alice.account);
        return adminPost("/__admin/team/event", body)->status;
    };
    ASSERT_TRUE(a.subscribe(teams));
    // The newest retained team list names t101 (or not), within a few seconds.
    const auto listsTeam = [&](bool expected) {
        // Polls up to 100 times at 50 ms, about five seconds, and each round keeps only the
        // payload of the last message on the teams topic. Searching for the quoted "t101" keeps an
        // id such as t1010 from matching.
        for (int i = 0; i < 100; ++i) {
            std::string latest;
            for (const SyncClient::Message &m : a.messages())
                latest = m.topic == teams ? m.payload : latest;
            if ((latest.find("\"t101\"") != std::string::npos) == expected)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    ASSERT_TRUE(listsTeam(true));
    ASSERT_EQ(event(1), 200); // kicked
    // The refusal is expected right after the event's 200 reply, without polling, while the team
    // list is polled.
    EXPECT_EQ(a.publish(say, "{}"), 0x87);
    EXPECT_TRUE(listsTeam(false));
    ASSERT_EQ(event(0), 200); // invited again
    EXPECT_LT(a.publish(say, "{}"), 0x80);
    EXPECT_TRUE(listsTeam(true));
}

TEST_F(WithBroker, TeamEventReachesEveryMember)
{
    const Im alice = signIn("13800000001");
    SyncClient a;
    ASSERT_EQ(a.connect("127.0.0.1", s_server->brokerPort(), alice.account, alice.token, alice.account + "@pc/test-d"), 0);
    const std::string topic = prefix(alice) + "u/" + alice.account + "/sys";
    // Alice is not among the accounts named in the event, yet she still receives it on her sys
    // topic.
    ASSERT_TRUE(a.subscribe(topic));
    Json::Value event;
    event["teamId"] = "t101";
    event["id"] = 7; // managers added
    event["accounts"].append("tea101_9");
    ASSERT_EQ(adminPost("/__admin/team/event", event)->status, 200);
    ASSERT_TRUE(a.waitFor(topic));
    const Json::Value command = kelo::json::parseObject(a.messages().back().payload).value();
    // The command renames teamId to tid and accounts to ids, and it keeps the numeric id.
    EXPECT_EQ(textOf(command, "kind"), "team_event");
    EXPECT_EQ(kelo::json::intOf(command, "id"), 7);
    EXPECT_EQ(textOf(command, "tid"), "t101");
    EXPECT_EQ(kelo::json::toText(command["ids"][0]), "tea101_9");
}
