/*
 * Unit tests of the IM layer's parts, run without a broker: the event loop's task queue and socket
 * watching, topic parsing and building, the JSON message codec, the SQLite message-log and
 * extension stores, the tool helpers and the team directory. Stores work in scratch folders that
 * are wiped and recreated under KELO_HOME (or /tmp), so no test sees an earlier run's files. The
 * event-loop tests coordinate threads with promises and bounded polling loops, which end as soon
 * as the awaited state shows up rather than after a fixed pause.
 */
#include "platform/im/EventLoop.h"
#include "platform/im/ImTools.h"
#include "platform/im/MessageCodec.h"
#include "platform/im/MsgExtendStore.h"
#include "platform/im/MsgLogStore.h"
#include "platform/im/SqliteDb.h"
#include "platform/im/TeamDirectory.h"
#include "platform/im/Topics.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

using namespace kelo::im;

namespace {

// For example, "msglog" gives /tmp/unit-msglog/ when KELO_HOME is unset.
std::string scratch(const std::string &name)
{
    const char *home = std::getenv("KELO_HOME");
    const std::string dir = std::string(home ? home : "/tmp") + "/unit-" + name + "/";
    // Removing first means a database left by an earlier run cannot turn fresh inserts into
    // duplicates.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A waiter whose task the stopping loop drops is told so instead of waiting for ever: a task queued behind a
// running one when the loop stops, and one handed to a loop that has stopped.
TEST(EventLoop, EveryDroppedTaskCompletesItsWaiter)
{
    EventLoop loop;
    // The first task blocks on this gate, keeping the loop busy until the test opens it.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // Held through a shared_ptr so the capturing lambda stays copyable while the promise itself is
    // move-only.
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> firstRuns = started->get_future();
    ASSERT_TRUE(loop.post([opened, started] {
        started->set_value();
        opened.wait();
    }));
    firstRuns.wait(); // the loop holds the first task, so the waiter's task is the only one queued

    std::atomic<bool> ran {false};
    // runAndWait blocks until its task runs or is dropped, so it is called from another thread.
    auto waiter = std::async(std::launch::async, [&] { return loop.runAndWait([&] { ran = true; }); });
    // Polls for up to about ten seconds, one millisecond at a time, until the waiter's task shows
    // up in the queue.
    for (int i = 0; i < 10000 && loop.queued() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(loop.queued(), 1u) << "the waiter's task is queued behind the running one";

    // stop is issued while the gate is still closed, so the loop stops with the waiter's task
    // still queued.
    auto stopper = std::async(std::launch::async, [&] { loop.stop(); });
    for (int i = 0; i < 10000 && loop.post([] {}); ++i) // refused once the loop is stopping
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(loop.post([] {}));
    // Opening the gate lets the running task return; the loop then drops the queued task instead
    // of running it.
    gate.set_value();

    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the waiter hangs";
    // A dropped task makes runAndWait return false, and its body never ran.
    EXPECT_FALSE(waiter.get());
    EXPECT_FALSE(ran);
    stopper.wait();

    // Once the loop has stopped, a new runAndWait returns false without running its task.
    auto late = std::async(std::launch::async, [&] { return loop.runAndWait([&] { ran = true; }); });
    ASSERT_EQ(late.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(late.get());
    EXPECT_FALSE(ran);

    // For contrast, a loop that is running executes the task and returns true.
    EventLoop running;
    EXPECT_TRUE(running.runAndWait([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

// A socket the loop serves between its tasks: what arrives is handed over on the loop's thread, a socket that
// stays readable (never drained) does not keep posted tasks from running, and a forgotten one gets nothing.
TEST(EventLoop, ServesItsSocketBetweenTasks)
{
    int pair[2];
    // Non-blocking pair: the loop watches one end while the test writes into the other.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    struct Source : IoSource
    {
        int socket = -1;
        EventLoop *loop = nullptr;
        std::atomic<int> reads {0};
        std::atomic<bool> onLoopThread {true};
        int fd() const override { return socket; }
        bool wantsWrite() const override { return false; }
        void onReady(bool readable, bool) override
        {
            // The flag only ever goes from true to false, so a single call off the loop's thread
            // fails the check.
            onLoopThread = onLoopThread && loop->isLoopThread();
            reads += readable ? 1 : 0;
        }
    } source;
    source.socket = pair[0];
    EventLoop loop;
    source.loop = &loop;
    // watch is called on the loop's own thread through runAndWait.
    ASSERT_TRUE(loop.runAndWait([&] { loop.watch(&source); }));

    ASSERT_EQ(::write(pair[1], "x", 1), 1); // never read: the socket stays readable
    for (int i = 0; i < 10000 && source.reads == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(source.reads, 0) << "the loop never looked at its socket";
    EXPECT_TRUE(source.onLoopThread);

    std::atomic<int> ran {0};
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(loop.post([&] { ++ran; }));
    // The unwatch task is queued behind the hundred posted tasks; the check below expects all of
    // them to have run by the time it returns.
    EXPECT_TRUE(loop.runAndWait([&] { loop.unwatch(&source); }));
    EXPECT_EQ(ran, 100) << "tasks starved by a busy socket";

    const int readsBefore = source.reads;
    // One more full round through the loop after the unwatch; the read count must not grow.
    EXPECT_TRUE(loop.runAndWait([] {}));
    EXPECT_EQ(source.reads, readsBefore) << "a forgotten socket is still served";
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(Topics, OnlyMyOwnTopicsAreRecognised)
{
    // Topics for app "app" and user "alice": only topics under kelo/app that concern alice parse
    // to a kind; everything else is Other with empty fields.
    const Topics t("app", "alice");
    struct Case
    {
        std::string topic;
        Topics::Kind kind;
        std::string first, second;
    };
    // An inbox topic yields its last level, the sender, as first. An empty or extra level, another
    // user's inbox or sys, and another app all give Other. Team topics yield the team id, plus the
    // sender for messages.
    const Case cases[] = {
        {"kelo/app/u/alice/inbox/bob", Topics::Kind::Inbox, "bob", ""},
        {"kelo/app/u/bob/inbox/alice", Topics::Kind::Other, "", ""},
        {"kelo/app/u/alice/inbox/", Topics::Kind::Other, "", ""},
        {"kelo/app/u/alice/inbox/bob/x", Topics::Kind::Other, "", ""},
        {"kelo/app/u/alice/sys", Topics::Kind::Sys, "", ""},
        {"kelo/app/u/bob/sys", Topics::Kind::Other, "", ""},
        {"kelo/app/u/alice/session", Topics::Kind::Session, "", ""},
        {"kelo/app/u/alice/teams", Topics::Kind::Teams, "", ""},
        {"kelo/app/t/T1/msg/bob", Topics::Kind::TeamMsg, "T1", "bob"},
        {"kelo/app/t/T1/info", Topics::Kind::TeamInfo, "T1", ""},
        {"kelo/app/card/bob", Topics::Kind::Card, "bob", ""},
        {"kelo/other/u/alice/sys", Topics::Kind::Other, "", ""},
    };
    for (const Case &c : cases) {
        const Topics::Parsed p = t.parse(c.topic);
        EXPECT_EQ(p.kind, c.kind) << c.topic;
        EXPECT_EQ(p.first, c.first) << c.topic;
        EXPECT_EQ(p.second, c.second) << c.topic;
    }
    // Building is the mirror of parsing: alice writes into bob's inbox under her own name as the
    // last level.
    EXPECT_EQ(t.inboxOf("bob"), "kelo/app/u/bob/inbox/alice");
    EXPECT_EQ(t.teamMsgOf("T1"), "kelo/app/t/T1/msg/alice");
}

TEST(MessageCodec, RoundTripKeepsWireFieldsAndDropsLocalOnes)
{
    ImMessage msg;
    msg.clientMsgId = "id1";
    msg.sessionType = SessionType::Team;
    msg.sender = "alice";
    msg.receiver = "T1";
    msg.time = 1'700'000'000'123;
    msg.type = kMsgCustom;
    msg.content = "[贴图]";
    msg.attach = R"({"type":3})";
    msg.serverExt = R"({"atIds":[{"accid":"bob"}]})";
    msg.pushPayload = R"({"nimApns":{}})";
    msg.forcePush = true;
    msg.forcePushList = {"bob"};
    msg.forcePushContent = "[有人@我]hi";
    // The local path and local ext belong to this device only and must not travel.
    msg.localPath = "/secret/path";
    msg.localExt = R"({"status":"IsRead"})";
    const auto back = codec::decodeMessage(codec::encodeMessage(msg));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->clientMsgId, "id1");
    EXPECT_EQ(back->sessionType, SessionType::Team);
    EXPECT_EQ(back->time, msg.time);
    EXPECT_EQ(back->content, "[贴图]");
    EXPECT_EQ(back->attach, msg.attach);
    EXPECT_EQ(back->serverExt, msg.serverExt);
    EXPECT_EQ(back->forcePushList, msg.forcePushList);
    EXPECT_EQ(back->forcePushContent, msg.forcePushContent);
    EXPECT_TRUE(back->localPath.empty());
    EXPECT_TRUE(back->localExt.empty());
    // The local path does not appear anywhere in the encoded text, not only in the decoded result.
    EXPECT_EQ(codec::encodeMessage(msg).find("/secret/path"), std::string::npos);
}

TEST(MessageCodec, ReadsLenientlyAndRefusesWhatIsNoMessage)
{
    // Numbers given as strings are accepted: "6" reads as kMsgFile, "12" as time 12 and "1" as the
    // Team session type.
    const auto lenient = codec::decodeMessage(R"({"msgId":"a","type":"6","time":"12","sessionType":"1"})");
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->type, kMsgFile);
    EXPECT_EQ(lenient->time, 12);
    EXPECT_EQ(lenient->sessionType, SessionType::Team);
    // An array, text that is not JSON, and an object without an id are all refused.
    EXPECT_FALSE(codec::decodeMessage("[1,2]"));
    EXPECT_FALSE(codec::decodeMessage("not json"));
    EXPECT_FALSE(codec::decodeMessage(R"({"content":"no id"})"));

    const auto card = codec::decodeNameCard(R"({"name":"n","expand":{"qq":"1"}})");
    ASSERT_TRUE(card);
    // The nested expand object is kept as its JSON text.
    EXPECT_EQ(card->expand, R"({"qq":"1"})");

    const auto event = codec::decodeServiceCommand(R"({"kind":"team_event","id":1,"tid":"T","ids":["a",2,"b"]})");
    EXPECT_EQ(event.kind, codec::ServiceCommand::Kind::TeamEvent);
    // Entries in ids that are not strings are skipped: ["a",2,"b"] gives a and b.
    EXPECT_EQ(event.event.ids, (std::vector<std::string> {"a", "b"}));
    // A command of kind msg decodes to Unknown.
    EXPECT_EQ(codec::decodeServiceCommand(R"({"kind":"msg","msg":{}})").kind, codec::ServiceCommand::Kind::Unknown);
}

class MsgLogStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(store.open(path)); }

    // Every message is unread, sent by alice into the given session (bob by default), with its id
    // as its content, so a stored content shows which insert won.
    ImMessage message(const std::string &id, std::int64_t time, const std::string &session = "bob")
    {
        ImMessage msg;
        msg.clientMsgId = id;
        msg.sessionId = session;
        msg.receiver = session;
        msg.sender = "alice";
        msg.time = time;
        msg.content = id;
        msg.status = kMsgStatusUnread;
        return msg;
    }
    std::vector<std::string> ids(const std::vector<ImMessage> &page)
    {
        std::vector<std::string> out;
        for (const ImMessage &m : page)
            out.push_back(m.clientMsgId);
        return out;
    }

    // scratch runs for each fixture instance, so every test opens a fresh database.
    const std::string path = scratch("msglog") + "msglog.db";
    MsgLogStore store;
};

// While the file cannot be written (here another connection holds the write lock), storing a message does not
// wait: a second copy is still known as one, and everything reaches the file, committed without being asked,
// once it can be written.
TEST_F(MsgLogStoreTest, StoringNeverWaitsForTheFile)
{
    SqliteDb blocker;
    ASSERT_TRUE(blocker.open(path));
    // The second connection takes the file's write lock and holds it until COMMIT.
    ASSERT_TRUE(blocker.exec("BEGIN IMMEDIATE"));
    EXPECT_TRUE(store.insert(message("a", 1)));
    // The duplicate is refused even though neither copy has reached the file yet.
    EXPECT_FALSE(store.insert(message("a", 2)));
    EXPECT_TRUE(store.insert(message("b", 3)));
    ASSERT_TRUE(blocker.exec("COMMIT"));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int rows = 0;
    // Polls every 5 ms for up to ten seconds, counting rows through the blocker's connection now
    // that its lock is released.
    while (rows < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // polling the file, not waiting a set time
        auto count = blocker.prepare("SELECT count(*) FROM msglog");
        rows = count.step() ? count.integer(0) : 0;
    }
    EXPECT_EQ(rows, 2);
    // Queries return newest first: b, at time 3, comes before a, at time 1.
    EXPECT_EQ(ids(store.query("bob", SessionType::P2P, 10, 0)), (std::vector<std::string> {"b", "a"}));
}

TEST_F(MsgLogStoreTest, DuplicatesAreNotStored)
{
    EXPECT_TRUE(store.insert(message("a", 1)));
    ImMessage again = message("a", 2);
    again.content = "changed";
    // The copy with a new time and content is refused, and the stored message keeps its first
    // content.
    EXPECT_FALSE(store.insert(again));
    EXPECT_EQ(store.find("a")->content, "a");
}

TEST_F(MsgLogStoreTest, PagesByAnchorAndAnchorMessageAmongEqualTimes)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(store.insert(message("s" + std::to_string(i), 1000))); // one second, five messages
    ASSERT_TRUE(store.insert(message("old", 500)));
    ASSERT_TRUE(store.insert(message("other", 2000, "carol")));

    // An anchor of 0 means start from the newest. Among equal times the later insert comes first
    // (s4, s3, s2), and carol's message is in another session.
    const auto first = store.query("bob", SessionType::P2P, 3, 0);
    EXPECT_EQ(ids(first), (std::vector<std::string> {"s4", "s3", "s2"}));
    // Anchoring on the last message's time and id continues within the same second (s1, s0), then
    // moves on to older ones.
    const auto byMessage = store.query("bob", SessionType::P2P, 3, first.back().time, first.back().clientMsgId);
    EXPECT_EQ(ids(byMessage), (std::vector<std::string> {"s1", "s0", "old"}));
    // A time anchor alone skips every message at 1000, leaving only the one at 500.
    const auto byTime = store.query("bob", SessionType::P2P, 10, 1000);
    EXPECT_EQ(ids(byTime), (std::vector<std::string> {"old"}));
    // The same session id with the Team type matches nothing.
    EXPECT_TRUE(store.query("bob", SessionType::Team, 10, 0).empty());
}

TEST_F(MsgLogStoreTest, LocalStateChangesAndReadMarks)
{
    ASSERT_TRUE(store.insert(message("a", 1)));
    ASSERT_TRUE(store.insert(message("b", 2)));
    // An id and a session name containing quote characters are stored and found again as plain
    // values, as the last check shows.
    ASSERT_TRUE(store.insert(message("q'; DROP TABLE msglog; --", 3, "x'y")));
    EXPECT_TRUE(store.setLocalExt("a", R"({"status":"IsRead"})"));
    EXPECT_TRUE(store.setSubStatus("a", kMsgSubStatusPlayed));
    // Changing a message that does not exist reports false.
    EXPECT_FALSE(store.setLocalExt("missing", "{}"));
    EXPECT_EQ(store.find("a")->localExt, R"({"status":"IsRead"})");
    EXPECT_EQ(store.find("a")->subStatus, kMsgSubStatusPlayed);
    // Only bob's two unread messages count; the one in session x'y does not.
    EXPECT_EQ(store.unreadCount("bob", SessionType::P2P), 2);
    EXPECT_TRUE(store.markSessionRead("bob", SessionType::P2P));
    EXPECT_EQ(store.unreadCount("bob", SessionType::P2P), 0);
    EXPECT_EQ(store.find("b")->status, kMsgStatusRead);
    EXPECT_EQ(store.query("x'y", SessionType::P2P, 10, 0).size(), 1u);
}

TEST(MsgExtendStore, KeepsTheLocalFileOfAMessage)
{
    MsgExtendStore store;
    ASSERT_TRUE(store.open(scratch("extend") + "msg_extend.db"));
    EXPECT_FALSE(store.localFile("m1"));
    EXPECT_TRUE(store.saveLocalFile("m1", "/home/u/a.pdf"));
    // A second save replaces the path and sets the extend value.
    EXPECT_TRUE(store.saveLocalFile("m1", "/home/u/b.pdf", "x"));
    ASSERT_TRUE(store.localFile("m1"));
    EXPECT_EQ(store.localFile("m1")->path, "/home/u/b.pdf");
    EXPECT_EQ(store.localFile("m1")->extend, "x");
}

TEST(ImTools, DigestsIdsAndGeneratedNames)
{
    EXPECT_EQ(tools::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    // The digest is deterministic for the same input.
    EXPECT_EQ(tools::md5("http://x/a.png"), tools::md5("http://x/a.png"));
    const std::string dir = scratch("tools");
    std::ofstream(dir + "f.txt") << "abc";
    EXPECT_EQ(tools::fileMd5(dir + "f.txt"), "900150983cd24fb0d6963f7d28e17f72");
    // A file that cannot be read gives an empty digest instead of failing.
    EXPECT_EQ(tools::fileMd5(dir + "missing"), "");
    // Each uuid is 32 lowercase hex characters, and two calls differ.
    const std::string a = tools::uuid(), b = tools::uuid();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);

    struct Case
    {
        std::string wire, ext;
    };
    // The name is the message id's md5 plus the wire name's extension. The extension is kept only
    // when it is short and sits in the last path component, so path-like names such as
    // "../../etc/passwd" give no extension and never a slash.
    for (const Case &c : {Case {"photo.png", ".png"}, Case {"../../etc/passwd", ""}, Case {"a/b.jpg", ".jpg"},
                          Case {"x.p/ng", ""}, Case {"noext", ""}, Case {"a.toolongextension", ""}}) {
        const std::string name = tools::generatedFileName("msg-1", c.wire);
        EXPECT_EQ(name, tools::md5("msg-1") + c.ext) << c.wire;
        EXPECT_EQ(name.find('/'), std::string::npos);
    }
    // A name that climbs out with "../" gives no folder at all.
    EXPECT_EQ(tools::userAppDataDir("../x"), "");
}

TEST(TeamDirectory, CompleteWhenEveryListedTeamHasItsRecord)
{
    TeamDirectory teams;
    // The directory stays incomplete until a team list arrives; an empty list is complete at once.
    EXPECT_FALSE(teams.isComplete());
    teams.setTeamList({});
    EXPECT_TRUE(teams.isComplete());
    // setTeamList reports what was added and removed compared with the previous list.
    const auto change = teams.setTeamList({"T1", "T2"});
    EXPECT_EQ(change.added, (std::vector<std::string> {"T1", "T2"}));
    EXPECT_FALSE(teams.isComplete());
    EXPECT_TRUE(teams.setRecord("T1", R"({"id":"T1","name":"a","members":[{"account":"x","type":2}]})"));
    // Records are accepted only for teams on the current list.
    EXPECT_FALSE(teams.setRecord("T9", R"({"id":"T9"})")) << "not my team";
    EXPECT_FALSE(teams.isComplete());
    EXPECT_TRUE(teams.setRecord("T2", R"({"id":"T2","name":"b"})"));
    EXPECT_TRUE(teams.isComplete());
    // Member type 2 in the record reads as kTeamMemberManager.
    EXPECT_EQ(teams.record("T1")->members.at(0).type, kTeamMemberManager);
    // Dropping T1 from the list also drops its record.
    const auto removed = teams.setTeamList({"T2"});
    EXPECT_EQ(removed.removed, (std::vector<std::string> {"T1"}));
    EXPECT_FALSE(teams.record("T1"));
    ASSERT_EQ(teams.teams().size(), 1u);
    EXPECT_EQ(teams.teams()[0].name, "b");
}

} // namespace
