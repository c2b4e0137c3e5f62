/*
 * Checks how the IM client moves attachments through an HTTP file store. A picture is uploaded on
 * send and downloaded on receipt into a name the receiver generates. A file is fetched only on
 * request, into a path the caller chooses, and that path is remembered. Downloads refuse non-HTTP
 * URLs and leave nothing behind when they fail, and stopping an upload ends the send with a cancel
 * code and no publish. A local httplib server stands in for the store, and two peers are signed in
 * through a broker made for each test.
 */
#include "tests/platform/im/ImHarness.h"

#include "platform/im/ImTools.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace kelo::im;
using kelo::test::BrokerFixture;
using kelo::test::ImEvents;
using kelo::test::ImPeer;

namespace {

// A file store with the service's conventions: POST <base>attachments stores the body and answers its URL.
class FileStore
{
public:
    FileStore()
    {
        // Each stored body's index in the list is its id, so /files/N serves it back. The ext
        // query parameter is recorded so tests can check which extension the client sent.
        m_server.Post("/im/attachments", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(m_mutex);
            m_files.push_back(req.body);
            m_exts.push_back(req.get_param_value("ext"));
            // Example: the first upload goes to index 0 and is answered with a URL ending in
            // /files/0.
            res.set_content(R"({"url":")" + url("/files/" + std::to_string(m_files.size() - 1)) + R"("})",
                            "application/json");
        });
        // A store that takes its time, so that an upload can be stopped half-way.
        m_server.Post("/slow/attachments", [](const httplib::Request &, httplib::Response &res,
                                              const httplib::ContentReader &reader) {
            // Each chunk is read after a 20 ms pause, which stretches a large upload out long
            // enough for the test to stop it part-way.
            reader([](const char *, size_t) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return true;
            });
            // An empty object with no url, which the interrupted sender never gets to use.
            res.set_content("{}", "application/json");
        });
        m_server.Get(R"(/files/(\d+))", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(m_mutex);
            // An index past the end answers 404. The download test relies on this for /files/99
            // and for /files/0 when nothing was uploaded.
            const size_t index = std::stoul(req.matches[1]);
            if (index < m_files.size())
                res.set_content(m_files[index], "application/octet-stream");
            else
                res.status = 404;
        });
        // The port is bound before the listen thread starts, so url() and base() are valid as soon
        // as the constructor returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~FileStore()
    {
        // stop ends listen_after_bind on the other thread, which lets the join finish.
        m_server.stop();
        m_thread.join();
    }
    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    std::string base() const { return url("/im/"); }
    std::vector<std::string> exts()
    {
        std::lock_guard lock(m_mutex);
        return m_exts;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_files;
    std::vector<std::string> m_exts;
};

// Reads the whole file in binary mode, so attachment bytes compare exactly.
std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class ImAttachmentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture.started()) << fixture.error();
        ASSERT_TRUE(fixture.broker().setAccount("alice", "alice-token"));
        ASSERT_TRUE(fixture.broker().setAccount("bob", "bob-token"));
        ASSERT_EQ(alice.login("alice"), kResSuccess);
        ASSERT_EQ(bob.login("bob"), kResSuccess);
        source = alice.dataRoot() + "outgoing.png";
        // A small file that starts with the PNG signature, written in binary mode so its bytes
        // round-trip unchanged.
        std::ofstream(source, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n fake picture bytes", 28);
    }

    static std::string name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    // Waits until bob has received a message of the given type and returns the latest such
    // message. If the wait ends without one, the client id is empty, which callers assert on.
    ImMessage received(int type)
    {
        ImMessage found;
        bob.waitUntil([&](const ImEvents &e) {
            for (const ImMessage &m : e.received) {
                if (m.type == type)
                    found = m;
            }
            return !found.clientMsgId.empty();
        });
        return found;
    }

    BrokerFixture fixture {name()};
    FileStore store;
    // Declared after fixture and store, so both exist when the peers are built with the store's
    // base URL.
    ImPeer alice {fixture, name() + "-alice", store.base()};
    ImPeer bob {fixture, name() + "-bob", store.base()};
    std::string source;
};

TEST_F(ImAttachmentTest, PictureTravelsThroughTheFileStoreIntoAGeneratedName)
{
    ImMessage picture;
    picture.receiver = "bob";
    picture.type = kMsgImage;
    picture.localPath = source;
    picture.attach = R"({"w":1,"h":1,"name":"../../../evil","ext":".png"})"; // a hostile sender's name
    ASSERT_EQ(alice.send(picture), kResSuccess);
    // The extension sent to the store is the attach's ext without its leading dot.
    EXPECT_EQ(store.exts(), (std::vector<std::string> {"png"}));

    const ImMessage got = received(kMsgImage);
    ASSERT_FALSE(got.clientMsgId.empty());
    // The receiver ignores the sender's name. It stores the picture under its account's image
    // folder, named by the MD5 of the client message id, and keeps only the extension.
    EXPECT_EQ(got.localPath, bob.dataRoot() + "bob/image/" + tools::md5(got.clientMsgId) + ".png");
    // The attach as received carries the MD5 of the source file's contents.
    EXPECT_NE(got.attach.find(tools::fileMd5(source)), std::string::npos) << got.attach;
    ASSERT_TRUE(bob.waitUntil([](const ImEvents &e) { return !e.readyMedia.empty(); }));
    EXPECT_EQ(bob.events().readyMedia.front(), got.localPath);
    EXPECT_EQ(readAll(got.localPath), readAll(source));
    // The ../../../evil name must not have escaped into the data root.
    EXPECT_FALSE(std::filesystem::exists(bob.dataRoot() + "evil.png"));
}

TEST_F(ImAttachmentTest, FileDownloadGoesWhereTheUserChoseAndIsRemembered)
{
    ImMessage file;
    file.receiver = "bob";
    file.type = kMsgFile;
    file.localPath = source;
    ASSERT_EQ(alice.send(file), kResSuccess);
    const ImMessage got = received(kMsgFile);
    EXPECT_TRUE(got.localPath.empty()) << "files are fetched only on request";
    // The sender fills name and ext from its local path outgoing.png.
    EXPECT_NE(got.attach.find(R"("name":"outgoing")"), std::string::npos) << got.attach;
    EXPECT_NE(got.attach.find(R"("ext":".png")"), std::string::npos) << got.attach;

    const std::string target = bob.dataRoot() + "chosen/copy.png";
    int code = 0;
    std::int64_t lastDone = 0;
    // Only done is kept from the progress callback. The result code is set through bob.record, the
    // same path that the waiting predicate reads from.
    bob.client().downloadMedia(got, target, [&](std::int64_t done, std::int64_t) { lastDone = done; },
                               [&](int c, const std::string &) { bob.record([&](ImEvents &) { code = c; }); });
    ASSERT_TRUE(bob.waitUntil([&](const ImEvents &) { return code != 0; }));
    EXPECT_EQ(code, kResSuccess);
    EXPECT_EQ(readAll(target), readAll(source));
    // A successful download makes the extend store remember the chosen path under this message id.
    ASSERT_TRUE(bob.client().msgExtend().localFile(got.clientMsgId));
    EXPECT_EQ(bob.client().msgExtend().localFile(got.clientMsgId)->path, target);
}

TEST_F(ImAttachmentTest, DownloadsTakeOnlyHttpAndKeepNothingOfAFailure)
{
    struct Case
    {
        std::string url;
        int code;
    };
    const std::string target = bob.dataRoot() + "res/avatar";
    // Three failures: a non-HTTP scheme is refused locally, an unknown index gets 404, and
    // /files/0 is also 404 because nothing was uploaded in this test.
    for (const Case &c : {Case {"file:///etc/passwd", kResLocalError}, Case {store.url("/files/99"), 404},
                          Case {store.url("/files/0"), 404}}) {
        int code = 0;
        bob.client().download(c.url, target, [&](int result, const std::string &) {
            bob.record([&](ImEvents &) { code = result; });
        });
        ASSERT_TRUE(bob.waitUntil([&](const ImEvents &) { return code != 0; })) << c.url;
        EXPECT_EQ(code, c.code) << c.url;
        // Neither the target nor its .part staging file may remain after a failure.
        EXPECT_FALSE(std::filesystem::exists(target)) << c.url;
        EXPECT_FALSE(std::filesystem::exists(target + ".part")) << c.url;
    }
}

TEST_F(ImAttachmentTest, StoppingAnUploadEndsTheSendWithoutPublishing)
{
    // A third peer whose store base points at the slow route, so that its upload can be
    // interrupted.
    ImPeer slowSender(fixture, name() + "-slow", store.url("/slow/"));
    ASSERT_TRUE(fixture.broker().setAccount("carol", "carol-token"));
    ASSERT_EQ(slowSender.login("carol"), kResSuccess);
    const std::string big = slowSender.dataRoot() + "big.bin";
    // 8 << 20 bytes is 8 MiB, which the slow store reads over many delayed chunks.
    std::ofstream(big, std::ios::binary) << std::string(8 << 20, 'x');

    ImMessage file;
    file.clientMsgId = tools::uuid();
    file.receiver = "bob";
    file.type = kMsgFile;
    file.localPath = big;
    bool progressed = false;
    slowSender.client().sendMsg(file, [&](std::int64_t done, std::int64_t total) {
        // Only progress strictly between zero and total counts. That shows the upload has started
        // and is not yet finished when it is stopped.
        if (done > 0 && done < total)
            slowSender.record([&](ImEvents &) { progressed = true; });
    });
    ASSERT_TRUE(slowSender.waitUntil([&](const ImEvents &) { return progressed; }));
    slowSender.client().stopSendMsg(file.clientMsgId);
    ASSERT_TRUE(slowSender.waitUntil([](const ImEvents &e) { return !e.acks.empty(); }));
    // The single acknowledgement carries the cancel code, not a success or a timeout.
    EXPECT_EQ(slowSender.events().acks.front().code, kResCancelled);
    // A later text to bob acts as a fence. Once it has arrived, a file message published before it
    // would have arrived as well.
    EXPECT_EQ(slowSender.send(ImPeer::text("bob", "fence")), kResSuccess);
    ASSERT_TRUE(bob.waitUntil([](const ImEvents &e) { return !e.received.empty(); }));
    for (const ImMessage &m : bob.events().received)
        EXPECT_NE(m.type, kMsgFile);
}

} // namespace
