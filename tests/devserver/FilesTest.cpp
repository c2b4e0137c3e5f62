// Downloads as the client's downloader and replay engine see them: sizes, ranges, resume, the replay by id,
// and the faults a test can inject.
#include "tests/devserver/HttpSupport.h"

#include <QCryptographicHash>

#include <chrono>

using namespace kelo::testing;
using kelo::json::textOf;

namespace {

// The suite runs without the broker. SetUp posts /__admin/reset before each test, so faults
// injected by one test never reach the next.
class Files : public DevServerSuite
{
protected:
    static void SetUpTestSuite() { startServer({"--no-broker"}); }

    // Looks up a file's sha256 in the admin file list. It returns an empty string when the name is
    // not listed.
    std::string sha256Of(const std::string &name)
    {
        for (const Json::Value &f : adminJson("/__admin/files"))
            if (textOf(f, "name") == name)
                return textOf(f, "sha256");
        return {};
    }
    static std::string sha256(const std::string &bytes)
    {
        // Lower-case hex SHA-256 of the raw bytes, in the same form as the hashes sha256Of reads.
        return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
    }
    httplib::Result range(const std::string &path, const std::string &value) { return get(path, {{"Range", value}}); }
    // The fault body starts with only the path. Each test adds one behaviour field to it.
    Json::Value fault(const std::string &path)
    {
        Json::Value f;
        f["path"] = path;
        return f;
    }
};

} // namespace

TEST_F(Files, SizesAroundTheFloorAndHead)
{
    // The sizes 100, 162 and 163 sit around the boundary the test name refers to. replay.ccr is 6
    // MiB plus 77 bytes, which is 6,291,533 bytes. Each HEAD must give that length and no body.
    for (const auto &[name, size] : {std::pair{"sample-100.bin", 100}, std::pair{"sample-162.bin", 162},
                                     std::pair{"sample-163.bin", 163}, std::pair{"replay.ccr", 6 * 1048576 + 77}}) {
        const auto head = m_client->Head(std::string("/files/") + name);
        ASSERT_TRUE(head) << name;
        EXPECT_EQ(head->status, 200) << name;
        EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(size)) << name;
        EXPECT_TRUE(head->body.empty());
    }
    EXPECT_EQ(m_client->Head("/files/no-such-file.bin")->status, 404);
    // the Chinese file name with a space, percent-encoded as the downloader sends it
    const auto chinese = get("/files/%E7%AC%AC%E4%B8%80%E8%AE%B2%20%E8%AF%BE%E4%BB%B6.pdf");
    ASSERT_TRUE(chinese);
    EXPECT_EQ(chinese->status, 200);
    // The admin list holds the decoded name. A matching hash shows the server decoded the
    // percent-encoded path before finding the file.
    EXPECT_EQ(sha256(chinese->body), sha256Of("第一讲 课件.pdf"));
}

TEST_F(Files, ResumeInPiecesIsByteIdentical)
{
    const std::string path = "/files/replay.ccr";
    const auto whole = get(path);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 200);
    EXPECT_EQ(sha256(whole->body), sha256Of("replay.ccr"));
    const size_t size = whole->body.size();
    // Both ends of a range are inclusive, so the first piece is exactly 1,000,000 bytes. The
    // open-ended second piece is the remaining size - 1000000 bytes. Joined together they must
    // equal the whole download.
    const auto first = range(path, "bytes=0-999999");
    const auto second = range(path, "bytes=1000000-");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->status, 206);
    EXPECT_EQ(first->get_header_value("Content-Range"), "bytes 0-999999/" + std::to_string(size));
    EXPECT_EQ(second->status, 206);
    EXPECT_EQ(second->get_header_value("Content-Length"), std::to_string(size - 1000000));
    EXPECT_EQ(first->body + second->body, whole->body);
    // A suffix range: "bytes=-10" asks for the last ten bytes.
    const auto tail = range(path, "bytes=-10");
    EXPECT_EQ(tail->body, whole->body.substr(size - 10));
    // A start equal to the size is one past the last byte, so the range cannot be satisfied and
    // the server answers 416.
    EXPECT_EQ(range(path, "bytes=" + std::to_string(size) + "-")->status, 416);
}

TEST_F(Files, ReplayById)
{
    // course 101003 is a finished replay of the replay engine
    const auto infoRes = get("/replay/gr101003/info");
    ASSERT_EQ(infoRes->status, 200);
    const Json::Value v = kelo::json::parseObject(infoRes->body).value();
    EXPECT_EQ(textOf(v, "sha256"), sha256Of("replay-sdk.gr"));
    // "bytes=100-199" is inclusive at both ends, which makes 100 bytes.
    const auto part = range("/replay/gr101003", "bytes=100-199");
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body.size(), 100u);
    EXPECT_EQ(get("/replay/gr101001")->status, 404); // not a replay-engine course
    EXPECT_EQ(get("/replay/gr101007")->status, 404); // live now: no replay yet
}

TEST_F(Files, FaultsDoWhatTheySay)
{
    Json::Value status = fault("/NPcClient/class/classList");
    status["status"] = 500;
    // With times 1 the fault fires once and is then used up.
    status["times"] = 1;
    ASSERT_EQ(adminPost("/__admin/fault", status)->status, 200);
    // The doubled slash must still match the fault's path.
    EXPECT_EQ(post("/NPcClient//class/classList?userId=10001", "")->status, 500); // through the double slash
    EXPECT_EQ(post("/NPcClient/class/classList?userId=10001", "")->status, 200);  // "times" used up

    Json::Value truncate = fault("/NPcClient/class/classList");
    // Cutting the body to 10 bytes leaves text that no longer parses as JSON.
    truncate["truncateBody"] = 10;
    adminPost("/__admin/fault", truncate);
    const auto cut = post("/NPcClient/class/classList?userId=10001", "");
    EXPECT_EQ(cut->body.size(), 10u);
    EXPECT_FALSE(kelo::json::parse(cut->body));

    Json::Value ignore = fault("/files/replay-small.mp4");
    // With ignoreRange, a ranged request gets 200 and the whole 2 MiB plus 1 byte file (2,097,153
    // bytes) instead of 206.
    ignore["ignoreRange"] = true;
    adminPost("/__admin/fault", ignore);
    const auto full = range("/files/replay-small.mp4", "bytes=100-");
    EXPECT_EQ(full->status, 200);
    EXPECT_EQ(full->body.size(), 2u * 1048576 + 1);

    Json::Value drop = fault("/files/replay.ccr");
    // The server drops the connection after 100,000 bytes. The streaming callback keeps whatever
    // arrived, and the test requires that the download did not complete as a full 200.
    drop["dropAfterBytes"] = 100000;
    adminPost("/__admin/fault", drop);
    std::string received;
    const auto dropped = m_client->Get("/files/replay.ccr", [&](const char *data, size_t n) {
        received.append(data, n);
        return true;
    });
    EXPECT_FALSE(dropped && dropped->status == 200 && received.size() == 6u * 1048576 + 77);
    EXPECT_EQ(received.size(), 100000u);

    Json::Value slow = fault("/NPcClient/getServerVersion");
    slow["delayMs"] = 300;
    adminPost("/__admin/fault", slow);
    // The steady clock is used so that wall-clock changes cannot distort the measured delay.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(post("/NPcClient/getServerVersion", "")->status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));

    // DELETE clears every fault, so the same ranged request gets 206 again.
    ASSERT_EQ(m_client->Delete("/__admin/fault")->status, 200);
    EXPECT_EQ(range("/files/replay-small.mp4", "bytes=100-")->status, 206);
    // The request log is filtered by path. Both ranged requests sent "bytes=100-", so either entry
    // can be checked first.
    const auto requests = adminJson("/__admin/requests?path=/files/replay-small.mp4");
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(textOf(requests[0]["headers"], "Range"), "bytes=100-");
}

TEST_F(Files, AttachmentUploadComesBackByteIdentical)
{
    // Every byte value from 0 to 250 appears, including NUL, because 251 is prime. For example,
    // i=37 gives 259 mod 251 = 8.
    std::string bytes(70000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    const auto up = post("/im/attachments?ext=png", bytes, "application/octet-stream");
    ASSERT_EQ(up->status, 200);
    const Json::Value v = kelo::json::parseObject(up->body).value();
    EXPECT_EQ(kelo::json::int64Of(v, "size"), 70000);
    const std::string url = textOf(v, "url");
    // The returned URL is absolute. Removing base() from the front leaves the path to pass to the
    // client.
    ASSERT_TRUE(url.starts_with(base() + "/files/im/") && url.ends_with(".png")) << url;
    EXPECT_EQ(get(url.substr(base().size()))->body, bytes);
    // An extension that contains a path separator is refused with 400.
    EXPECT_EQ(post("/im/attachments?ext=../x", "", "application/octet-stream")->status, 400);
}
