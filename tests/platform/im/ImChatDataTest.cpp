// What the chat windows need of the IM layer: team notifications with their details and time, unread counts per
// conversation, the account's own one-to-one messages from another device, and attachments that are no object.
#include "tests/platform/im/ImHarness.h"

#include "platform/base/Json.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kelo::im;
namespace dev = kelo::devserver;
namespace json = kelo::json;
using kelo::test::BrokerFixture;
using kelo::test::ImEvents;
using kelo::test::ImPeer;

namespace {

// Each test gets its own broker with alice and bob, and team T1 in which alice is a normal member
// and bob a manager.
class ImChatDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture.started()) << fixture.error();
        for (const char *account : {"alice", "bob"})
            ASSERT_TRUE(fixture.broker().setAccount(account, std::string(account) + "-token"));
        ASSERT_TRUE(fixture.broker().setTeam(dev::TeamRecord {"T1", "Class", "", "{}",
                                                              {{"alice", dev::TeamMemberType::Normal, false},
                                                               {"bob", dev::TeamMemberType::Manager, false}}}));
    }
    static std::string name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    // Peer names include the test name, so peers get separate data folders. Reusing a name reopens
    // the same folder, which the device test relies on.
    std::string peerName(const std::string &who) const { return name() + "-" + who; }

    // Fetches up to 100 messages of one conversation from anchor 0, which gives the newest page.
    // It blocks until the callback has recorded them and returns an empty list if the wait ends
    // first.
    static std::vector<ImMessage> page(ImPeer &peer, const std::string &session, SessionType type)
    {
        std::vector<ImMessage> out;
        bool done = false;
        peer.client().queryMsg(session, type, 100, 0,
                               [&](int, const std::string &, SessionType, const std::vector<ImMessage> &msgs) {
                                   peer.record([&](ImEvents &) {
                                       out = msgs;
                                       done = true;
                                   });
                               });
        peer.waitUntil([&](const ImEvents &) { return done; });
        return out;
    }

    BrokerFixture fixture {name()};
};

TEST_F(ImChatDataTest, TeamNotificationsCarryTheirDetailsAndTheTimeTheyHappened)
{
    ImPeer alice(fixture, peerName("alice"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    struct Case
    {
        int id;
        std::vector<std::string> accounts;
        std::string data;
        std::int64_t time;
    };
    // Each case holds a notification id, the accounts it concerns, its data and the time to stamp
    // it with. The times are one second apart so that their order shows.
    const Case cases[] = {
        {kTeamUpdate, {}, R"({"id":"bob","team_info":{"announcement":"明天考试"}})", 1700000000000},
        {kTeamMute, {"alice"}, R"({"mute":1})", 1700000001000},
        {kTeamMemberCard, {}, R"({"name_cards":[{"accid":"bob"},{"accid":"alice"}]})", 1700000002000},
    };
    for (const Case &c : cases)
        ASSERT_TRUE(fixture.broker().sendTeamEvent("T1", c.id, c.accounts, c.data, c.time));
    // Each event must appear twice: once as a notification message in the conversation and once
    // through the team event callback.
    ASSERT_TRUE(alice.waitUntil([](const ImEvents &e) { return e.received.size() >= 3 && e.teamEvents.size() >= 3; }));

    const ImEvents e = alice.events();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].id);
        const ImMessage &m = e.received[i];
        EXPECT_EQ(m.type, kMsgNotification);
        EXPECT_EQ(m.time, cases[i].time) << "the time it happened, not the time it arrived";
        // The attach is a JSON object holding the notification id and a data object, into which
        // the team id is added as tid.
        const auto attach = json::parseObject(m.attach);
        ASSERT_TRUE(attach);
        EXPECT_EQ(json::intOf(*attach, "id"), cases[i].id);
        const Json::Value &data = json::objectOf(*attach, "data");
        EXPECT_EQ(json::textOf(data, "tid"), "T1");
        EXPECT_EQ(e.teamEvents[i].time, cases[i].time);
        EXPECT_EQ(e.teamEvents[i].data.empty(), false);
    }
    const Json::Value announce = json::objectOf(*json::parseObject(e.received[0].attach), "data");
    EXPECT_EQ(json::textOf(json::objectOf(announce, "team_info"), "announcement"), "明天考试");
    // The data keeps the event's own fields, here the id naming bob.
    EXPECT_EQ(json::textOf(announce, "id"), "bob");
    const Json::Value mute = json::objectOf(*json::parseObject(e.received[1].attach), "data");
    EXPECT_EQ(json::intOf(mute, "mute"), 1);
    EXPECT_EQ(json::textOf(mute, "id"), "alice") << "the muted member is the subject";
    const Json::Value cards = json::objectOf(*json::parseObject(e.received[2].attach), "data");
    EXPECT_EQ(json::textOf(json::arrayOf(cards, "name_cards")[1], "accid"), "alice");

    // Stored with that time: the log pages them in the order they happened.
    const auto stored = page(alice, "T1", SessionType::Team);
    ASSERT_EQ(stored.size(), 3u);
    // The log pages newest first, so the member-card event with the latest time is on top.
    EXPECT_EQ(stored[0].time, 1700000002000);
}

TEST_F(ImChatDataTest, MutingAMemberStopsTheirSendingAndTheRecordSaysSo)
{
    ImPeer alice(fixture, peerName("alice"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    // The message before the mute shows that alice can send. The mute then takes effect on the
    // same session, without a new sign-in.
    EXPECT_EQ(alice.send(ImPeer::text("T1", "before", SessionType::Team)), kResSuccess);
    ASSERT_TRUE(fixture.broker().setMuted("T1", "alice", true));
    EXPECT_EQ(alice.send(ImPeer::text("T1", "after", SessionType::Team)), kResMuted);

    bool muted = false;
    bool answered = false;
    // The member list reflects the mute that was set through the broker, with alice's entry
    // flagged.
    alice.client().queryTeamMembers("T1", [&](int, const std::string &, const std::vector<TeamMemberInfo> &members) {
        alice.record([&](ImEvents &) {
            answered = true;
            muted = std::any_of(members.begin(), members.end(),
                                [](const TeamMemberInfo &m) { return m.account == "alice" && m.muted; });
        });
    });
    ASSERT_TRUE(alice.waitUntil([&](const ImEvents &) { return answered; }));
    EXPECT_TRUE(muted);

    ASSERT_TRUE(fixture.broker().setMuted("T1", "alice", false));
    // Lifting the mute restores sending on the same session.
    EXPECT_EQ(alice.send(ImPeer::text("T1", "again", SessionType::Team)), kResSuccess);
}

TEST_F(ImChatDataTest, UnreadCountsPerConversationLeaveOutNotificationsAndClearWhenRead)
{
    ImPeer alice(fixture, peerName("alice"));
    ImPeer bob(fixture, peerName("bob"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    ASSERT_EQ(bob.login("bob"), kResSuccess);
    // Alice receives six items: three texts from bob, two team texts and one notification. Her own
    // message to bob is not received and must not be counted either.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(bob.send(ImPeer::text("alice", "p" + std::to_string(i))), kResSuccess);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(bob.send(ImPeer::text("T1", "t" + std::to_string(i), SessionType::Team)), kResSuccess);
    ASSERT_TRUE(fixture.broker().sendTeamEvent("T1", kTeamUpdate, {}));
    ASSERT_EQ(alice.send(ImPeer::text("bob", "mine")), kResSuccess);
    ASSERT_TRUE(alice.waitUntil([](const ImEvents &e) { return e.received.size() >= 6; }));

    // Gathers the counts into a map keyed by session id and kind, so the check does not depend on
    // the order the client returns them in.
    auto counts = [&] {
        std::vector<UnreadCount> out;
        bool done = false;
        alice.client().queryUnreadCounts([&](const std::vector<UnreadCount> &c) {
            alice.record([&](ImEvents &) {
                out = c;
                done = true;
            });
        });
        alice.waitUntil([&](const ImEvents &) { return done; });
        std::map<std::string, int> byKey;
        for (const UnreadCount &c : out)
            byKey[c.sessionId + (c.sessionType == SessionType::Team ? "/team" : "/p2p")] = c.count;
        return byKey;
    };
    // The notification is left out of T1's count, which is 2, and alice's own message adds nothing
    // to bob's count of 3.
    EXPECT_EQ(counts(), (std::map<std::string, int> {{"bob/p2p", 3}, {"T1/team", 2}}));
    // The next query must already see bob's conversation cleared, with no entry left for it at
    // zero.
    alice.client().markSessionRead("bob", SessionType::P2P);
    EXPECT_EQ(counts(), (std::map<std::string, int> {{"T1/team", 2}}));
}

TEST_F(ImChatDataTest, OneToOneMessagesSentFromAnotherDeviceReachTheHistory)
{
    {
        // The second device has signed in before: its session keeps what arrives while it is away.
        ImPeer laptop(fixture, peerName("laptop"));
        ASSERT_EQ(laptop.login("alice"), kResSuccess);
        laptop.logout();
    }
    ImPeer desktop(fixture, peerName("desktop"));
    ASSERT_EQ(desktop.login("alice"), kResSuccess);
    ASSERT_EQ(desktop.send(ImPeer::text("bob", "from the desktop")), kResSuccess);
    ASSERT_EQ(desktop.send(ImPeer::text("bob", "second")), kResSuccess);
    desktop.logout();

    // Same peer name as the earlier laptop, so this is that installation signing in again.
    ImPeer laptop(fixture, peerName("laptop"), {}, true);
    ASSERT_EQ(laptop.login("alice"), kResSuccess);
    ASSERT_TRUE(laptop.waitUntil([](const ImEvents &e) { return e.received.size() >= 2; }));
    const auto history = page(laptop, "bob", SessionType::P2P);
    // Both messages sent from the desktop are in the laptop's log. The page is newest first, so
    // index 1 holds the first one sent.
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].content, "from the desktop");
    EXPECT_EQ(history[1].sender, "alice");
    EXPECT_EQ(history[1].receiver, "bob");
    EXPECT_EQ(history[1].status, kMsgStatusSent) << "one's own message is never unread";

    // The sending device keeps each message once.
    ImPeer desktopAgain(fixture, peerName("desktop"), {}, true);
    ASSERT_EQ(desktopAgain.login("alice"), kResSuccess);
    // Signing in again must not add a second copy of each message, so the count stays at two.
    EXPECT_EQ(page(desktopAgain, "bob", SessionType::P2P).size(), 2u);
}

TEST_F(ImChatDataTest, SearchFindsTheConversationsTextsLiterally)
{
    ImPeer alice(fixture, peerName("alice"));
    ImPeer bob(fixture, peerName("bob"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    ASSERT_EQ(bob.login("bob"), kResSuccess);
    // The texts contain % and _ so that the search can be checked to match them as plain
    // characters.
    for (const char *text : {"明天考试 100%", "考试时间改了", "1009 rooms", "a_b"})
        ASSERT_EQ(bob.send(ImPeer::text("alice", text)), kResSuccess);
    // The team message and the picture also contain the keyword but must not be found: one is in
    // another conversation, and the other is not a text.
    ASSERT_EQ(bob.send(ImPeer::text("T1", "考试 in the team", SessionType::Team)), kResSuccess);
    ImMessage picture = ImPeer::text("alice", "考试");
    picture.type = kMsgImage;
    ASSERT_EQ(bob.send(picture), kResSuccess);
    ASSERT_TRUE(alice.waitUntil([](const ImEvents &e) { return e.received.size() >= 6; }));

    auto search = [&](const std::string &keyword) {
        std::vector<std::string> texts;
        bool done = false;
        alice.client().searchMsg("bob", SessionType::P2P, keyword, 20,
                                 [&](int, const std::string &, SessionType, const std::vector<ImMessage> &found) {
                                     alice.record([&](ImEvents &) {
                                         for (const ImMessage &m : found)
                                             texts.push_back(m.content);
                                         done = true;
                                     });
                                 });
        alice.waitUntil([&](const ImEvents &) { return done; });
        return texts;
    };
    // Newest first, so the later text leads.
    EXPECT_EQ(search("考试"), (std::vector<std::string> {"考试时间改了", "明天考试 100%"}));
    // 0% must find only the text with 100%. If % worked as a wildcard, 1009 rooms would match as
    // well.
    EXPECT_EQ(search("0%"), (std::vector<std::string> {"明天考试 100%"})) << "% is a plain character";
    // Used as a single-character wildcard, _ would match every text. Taken literally, it finds
    // only a_b.
    EXPECT_EQ(search("_"), (std::vector<std::string> {"a_b"}));
    EXPECT_TRUE(search("nothing like it").empty());
}

TEST_F(ImChatDataTest, AnAttachmentThatIsNoObjectIsRefused)
{
    ImPeer alice(fixture, peerName("alice"));
    ASSERT_EQ(alice.login("alice"), kResSuccess);
    // An array, a string, a number, text that is not JSON and an empty string must each end with
    // kResBadParam.
    for (const char *attach : {"[1,2]", "\"text\"", "42", "not json", ""}) {
        ImMessage msg = ImPeer::text("bob", "");
        msg.type = kMsgFile;
        // Each case gets its own message id, derived from its attach text, so that the cases do
        // not share a record.
        msg.clientMsgId = std::string("m-") + std::to_string(std::hash<std::string> {}(attach));
        msg.attach = attach;
        int code = 0;
        // The target and the progress callback are empty, so the result depends on the attach
        // alone.
        alice.client().downloadMedia(msg, {}, {}, [&](int c, const std::string &) {
            alice.record([&](ImEvents &) { code = c; });
        });
        ASSERT_TRUE(alice.waitUntil([&](const ImEvents &) { return code != 0; })) << attach;
        EXPECT_EQ(code, kResBadParam) << attach;
    }
}

} // namespace
