// Requests per second through the HTTP tool against a local server, as a ratio to the same requests made
// with libcurl's multi interface directly in one loop (the anchor). Both keep the same number of requests
// in flight and use the same transfer options.

#include "platform/http/HttpTool.h"

#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Requests kept in flight at once by both runs. It also sets the warm-up size (kInFlight * 4 = 64
// requests) and the server's pool (4 * 16 = 64 threads).
constexpr int kInFlight = 16;
// Timed rounds per side; only the fastest round of each side counts.
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

// Write callback that drops every body byte. Returning size * count tells libcurl that all of it
// was taken, so the transfer goes on without the reply being stored.
size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// One request as a direct libcurl user would make it: its own header list, the same options as the tool.
struct AnchorRequest
{
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
};

AnchorRequest anchorRequest(const std::string &url)
{
    AnchorRequest r;
    // The header list must outlive the easy handle's transfer, so it is freed only when runAnchor
    // sees the request complete.
    r.headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    r.headers = curl_slist_append(r.headers, "charset: utf-8");
    CURL *e = r.easy = curl_easy_init();
    // The list pointer rides along as the handle's private data, so that runAnchor can recover and
    // free it once the request is done.
    curl_easy_setopt(e, CURLOPT_PRIVATE, r.headers);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, r.headers);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    return r;
}

// Seconds for `count` requests made with a multi handle directly.
double runAnchor(const std::string &url, int count)
{
    CURLM *multi = curl_multi_init();
    int started = 0;
    int done = 0;
    const auto begin = Clock::now();
    // Fills the window with up to kInFlight handles, or fewer when count is smaller (count 10
    // starts 10).
    for (; started < std::min(kInFlight, count); ++started)
        curl_multi_add_handle(multi, anchorRequest(url).easy);
    while (done < count) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        bool added = false;
        // Drains every completion message. Each finished request is freed and, while started <
        // count, replaced at once, so kInFlight stay in flight until the tail.
        while (CURLMsg *msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            if (msg->data.result != CURLE_OK) {
                std::fprintf(stderr, "anchor request failed: %s\n", curl_easy_strerror(msg->data.result));
                std::exit(1);
            }
            CURL *e = msg->easy_handle;
            curl_slist *headers = nullptr;
            // The header list is fetched before cleanup, since the handle is gone afterwards.
            curl_easy_getinfo(e, CURLINFO_PRIVATE, &headers);
            // The handle leaves the multi handle before curl_easy_cleanup, which is the order
            // libcurl requires.
            curl_multi_remove_handle(multi, e);
            curl_easy_cleanup(e);
            curl_slist_free_all(headers);
            ++done;
            if (started < count) {
                curl_multi_add_handle(multi, anchorRequest(url).easy);
                ++started;
                added = true;
            }
        }
        // When no handle was added, it waits up to 1000 ms for socket activity before the next
        // perform.
        if (done < count && !added) // new requests start at once, as the tool does
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Timing stops at the last completion; curl_multi_cleanup falls outside the measured span.
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    curl_multi_cleanup(multi);
    return seconds;
}

// Seconds for `count` requests through the tool; each completion starts the next request.
double runTool(kelo::http::HttpTool &tool, const std::string &url, int count)
{
    std::mutex mutex;
    std::condition_variable finished;
    // Counts requests claimed so far. It is atomic because completion callbacks and the start loop
    // both claim. fetch_add returns the old value, so a callback starts another request only while
    // fewer than count were claimed.
    std::atomic<int> started = 0;
    int done = 0;
    bool failed = false;
    // A std::function so the completion callback can call startOne again. All captures are by
    // reference and stay valid because runTool waits for done == count before returning.
    std::function<void()> startOne = [&] {
        kelo::http::HttpRequest request(url, {}, [&](const kelo::http::HttpReply &reply) {
            // With count 20, the loop claims 16; the first four callbacks to run see 16 to 19 and
            // each start one, and later ones see 20 or more and start none.
            if (started.fetch_add(1) < count)
                startOne();
            std::lock_guard lock(mutex);
            // A single failed reply marks the whole run failed; this is checked only after all
            // replies are in.
            failed = failed || !reply.succeeded();
            if (++done == count)
                finished.notify_all();
        });
        request.addHeader("Content-Type", "application/x-www-form-urlencoded").addHeader("charset", "utf-8");
        tool.start(std::move(request));
    };
    const auto begin = Clock::now();
    for (int i = 0; i < std::min(kInFlight, count); ++i) {
        started.fetch_add(1);
        startOne();
    }
    std::unique_lock lock(mutex);
    // The predicate also covers the case where done reached count before the wait began.
    finished.wait(lock, [&] { return done == count; });
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (failed) {
        std::fprintf(stderr, "a request through the tool failed\n");
        std::exit(1);
    }
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    // Requests per round come from the first argument, else 5000.
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    httplib::Server server;
    // The server gets a pool of 64 worker threads, four times the requests each side keeps in
    // flight.
    server.new_task_queue = [] {
        return new httplib::ThreadPool(4 * kInFlight);
    };
    // Raises the per-connection request cap, so keep-alive connections are not closed during a
    // run.
    server.set_keep_alive_max_count(1000000);
    server.set_tcp_nodelay(true);
    server.Get("/bench", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"success":200,"message":"","result":{}})", "application/json");
    });
    // The OS picks a free port on loopback; listen_after_bind then serves it on the listener
    // thread.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    // Spins until the server runs, so the first request does not meet a server that is not yet
    // serving.
    while (!server.is_running())
        std::this_thread::yield();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/bench";

    // Global libcurl init comes before any handle, including those the tool creates.
    curl_global_init(CURL_GLOBAL_ALL);
    double anchorBest = 1e9;
    double toolBest = 1e9;
    {
        // Scoped so the tool is destroyed before curl_global_cleanup.
        kelo::http::HttpTool tool;
        runAnchor(url, kInFlight * 4); // warm-up: connections and threads
        runTool(tool, url, kInFlight * 4);
        // Anchor and tool alternate within each round; each side keeps its minimum seconds.
        for (int round = 0; round < kRounds; ++round) {
            anchorBest = std::min(anchorBest, runAnchor(url, count));
            toolBest = std::min(toolBest, runTool(tool, url, count));
        }
    }
    curl_global_cleanup();
    server.stop();
    listener.join();

    // For example, 5000 requests in 0.5 s give 10000 requests/s; a ratio above 1 means the tool
    // was faster.
    const double anchorRate = count / anchorBest;
    const double toolRate = count / toolBest;
    std::printf("requests: %d, in flight: %d, best of %d rounds\n", count, kInFlight, kRounds);
    std::printf("anchor (libcurl multi, one loop): %.0f requests/s\n", anchorRate);
    std::printf("HttpTool:                         %.0f requests/s\n", toolRate);
    std::printf("ratio HttpTool / anchor: %.3f (goal >= 0.9)\n", toolRate / anchorRate);
    return 0;
}
