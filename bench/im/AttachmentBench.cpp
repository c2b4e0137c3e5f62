// A 20 MB file message sent through the IM layer (upload to the devserver's attachment store, then the message
// and its acknowledgement) against the anchor: libcurl POSTing the same file to the same store, as the curl tool
// does. Ratio = anchor time / layer time (goal >= 0.9).
#include "platform/base/Json.h"
#include "platform/im/ImClient.h"
#include "tests/devserver/DevServerProcess.h"
#include "tests/support/AdminClient.h"

#include <curl/curl.h>

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <vector>

using namespace kelo;
using namespace kelo::im;
using Clock = std::chrono::steady_clock;

namespace {

// 20 * 1024 * 1024 = 20,971,520 bytes; the anchor declares exactly this body size.
constexpr std::size_t kFileBytes = 20u * 1024 * 1024;
constexpr int kRounds = 5;
// Upper bound for the sign-in and for each acknowledgement; past it the run fails.
constexpr auto kWait = std::chrono::seconds(120);

// Working directory for the test file and the layer's data, taken from KELO_HOME when set.
std::string home()
{
    const char *h = std::getenv("KELO_HOME");
    return h ? h : "/tmp/kelo-bench";
}

std::string writeFile(const std::string &path)
{
    std::vector<char> bytes(kFileBytes);
    // Fixed seed, so every run writes the same bytes.
    std::mt19937 random(16);
    std::generate(bytes.begin(), bytes.end(), [&] { return char(random()); });
    // The temporary stream is flushed and closed at the end of this statement, before the file is
    // read.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // Takes the upper middle for even sizes; with kRounds = 5 it is index 2, the true median.
    return values[values.size() / 2];
}

size_t discard(char *, size_t size, size_t count, void *) { return size * count; }

// The anchor: one POST of the file's bytes, read from disk, with the layer's headers.
double curlPost(const std::string &url, const std::string &path, const std::string &authorization)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    CURL *curl = curl_easy_init();
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    headers = curl_slist_append(headers, ("Authorization: " + authorization).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // With no read callback set, libcurl reads the body from this FILE* itself.
    curl_easy_setopt(curl, CURLOPT_READDATA, file);
    // A known size lets libcurl send a Content-Length header rather than a chunked body.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(kFileBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    // Only the transfer is timed; handle setup and cleanup fall outside.
    const auto start = Clock::now();
    const CURLcode rc = curl_easy_perform(curl);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    std::fclose(file);
    // Checked after cleanup, so resources are released first; any status but 200 is a failure.
    if (rc != CURLE_OK || status != 200) {
        std::fprintf(stderr, "curl POST failed: %d / HTTP %ld\n", int(rc), status);
        std::exit(1);
    }
    return seconds;
}

// The layer: a file message with the local path, timed from sendMsg to its acknowledgement.
double layerSend(ImClient &client, const std::string &path, const std::string &receiver, int round)
{
    // The promise is shared, so the callback's copy stays valid even if an acknowledgement arrives
    // after this function returns.
    auto acked = std::make_shared<std::promise<int>>();
    auto future = acked->get_future();
    // The warm-up passes round -1, giving "attach-bench--1", so its id never matches a timed
    // round's.
    const std::string id = "attach-bench-" + std::to_string(round);
    client.regAckCb([acked, id](const SendAck &ack) {
        // Only the acknowledgement carrying this round's id completes the future.
        if (ack.clientMsgId == id)
            acked->set_value(ack.code);
    });
    ImMessage msg;
    msg.clientMsgId = id;
    msg.type = kMsgFile;
    msg.receiver = receiver;
    msg.localPath = path;
    msg.attach = "{}";
    const auto start = Clock::now();
    client.sendMsg(msg);
    // A timeout or any code other than kResSuccess ends the program.
    if (future.wait_for(kWait) != std::future_status::ready || future.get() != kResSuccess) {
        std::fprintf(stderr, "the layer's send failed or timed out\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int signIn(ImClient &client, testing::DevServerProcess &server, const std::string &account, std::string *token)
{
    Json::Value body;
    body["account"] = account;
    // Creates the account through the devserver's admin endpoint; the reply carries the token and
    // the appKey.
    const Json::Value credentials = testing::AdminClient(server).post("/__admin/im/account", body);
    *token = json::textOf(credentials, "token");
    auto result = std::make_shared<std::promise<int>>();
    auto future = result->get_future();
    client.login(json::textOf(credentials, "appKey"), account, *token, [result](const LoginResult &r) {
        // The promise is set once login fails or reaches kStepLogin; other steps are ignored.
        if (r.code != kResSuccess || r.step == kStepLogin)
            result->set_value(r.code);
    });
    // A timeout yields -1.
    return future.wait_for(kWait) == std::future_status::ready ? future.get() : -1;
}

} // namespace

int main()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    testing::DevServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "devserver: %s\n", server.error().c_str());
        return 1;
    }
    std::filesystem::create_directories(home());
    const std::string file = writeFile(home() + "/attachment-20m.bin");
    const std::string account = "stu10001";

    ImConfig config;
    config.brokerHost = server.host();
    config.brokerPort = server.brokerPort();
    // The attachment URL below extends this base, so the anchor posts to the same store the layer
    // uses.
    config.fileStoreUrl = server.baseUrl() + "im/";
    config.dataRoot = home() + "/im/";
    // The layer starts each run with an empty data directory.
    std::filesystem::remove_all(config.dataRoot);
    ImClient client;
    client.init("KeloDataApp", config);
    std::string token;
    if (signIn(client, server, account, &token) != kResSuccess) {
        std::fprintf(stderr, "IM sign-in failed\n");
        return 1;
    }
    // HTTP Basic credentials: base64 of "account:token", built from the sign-in's own token.
    const std::string authorization
        = "Basic " + QByteArray::fromStdString(account + ":" + token).toBase64().toStdString();
    const std::string url = config.fileStoreUrl + "attachments?ext=bin";

    std::vector<double> anchor, layer;
    // Warm-up results are discarded.
    curlPost(url, file, authorization); // warm-up of both paths: the store's folder, the page cache
    layerSend(client, file, "tea101_1", -1);
    for (int round = 0; round < kRounds; ++round) { // interleaved, so that load swings hit both alike
        anchor.push_back(curlPost(url, file, authorization));
        layer.push_back(layerSend(client, file, "tea101_1", round));
    }
    client.cleanup();
    // Median of the five rounds per side.
    const double a = median(anchor);
    const double l = median(layer);
    std::printf("20 MB file: IM layer (upload + message + ack) median %.1f ms, libcurl POST median %.1f ms "
                "(%d rounds)\n",
                l * 1000, a * 1000, kRounds);
    // A ratio above 1 means the layer was faster than the bare POST.
    std::printf("ratio (anchor / layer, goal >= 0.9): %.2f\n", a / l);
    curl_global_cleanup();
    return 0;
}
