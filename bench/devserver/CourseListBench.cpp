// Requests per second of "course/courseList" for a class of 1,000 courses, against the devserver's cheapest
// client-API answer ("getServerVersion") as the anchor, and the time to generate the demo data.
#include "devserver/DevServer.h"

#include <QCoreApplication>

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

using namespace kelo::devserver;

namespace {

// Requests per second over `clients` keep-alive connections, each sending `perClient` requests.
double rate(int port, const std::string &path, int clients, int perClient, size_t *bytes)
{
    // The clock starts before the threads are created, so thread start-up and connecting count in
    // the measured time.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    // One slot per client thread, so each thread writes only its own entry and no locking is
    // needed.
    std::vector<size_t> sizes(size_t(clients), 0);
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            for (int i = 0; i < perClient; ++i) {
                const auto res = client.Post(path, "", "application/x-www-form-urlencoded");
                // Any failed or non-200 reply ends the whole process with exit code 1, so a
                // printed rate only ever counts successful replies.
                if (!res || res->status != 200) {
                    std::fprintf(stderr, "request failed\n");
                    std::exit(1);
                }
                sizes[size_t(c)] = res->body.size();
            }
        });
    for (std::thread &t : threads)
        t.join();
    *bytes = sizes[0];
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Every request counts equally, e.g. 4 clients × 100 requests in 0.5 s gives 800 req/s.
    return clients * perClient / seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::string state = (std::filesystem::temp_directory_path() / "kelo-devserver-bench").string();
    ServerOptions options;
    options.stateDir = state;
    // The message bus is left out and 1,000 extra courses are generated into the demo data, which
    // is the class the courseList request below reads.
    options.withBroker = false;
    options.benchCourses = 1000;
    DevServer server(options);
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string courses = "/NPcClient//course/courseList?userId=10009&classId=900&classStudentId=5900";
    const std::string anchor = "/NPcClient/getServerVersion";
    size_t courseBytes = 0;
    size_t anchorBytes = 0;
    // Warm-up round: its rate is thrown away, and the later runs overwrite courseBytes.
    rate(server.port(), courses, 1, 20, &courseBytes); // warm-up
    // The anchor gets 2,000 requests because each reply is cheap, so the timed span is still long
    // enough to measure.
    const double anchorRate = rate(server.port(), anchor, 1, 2000, &anchorBytes);
    const double oneClient = rate(server.port(), courses, 1, 200, &courseBytes);
    // Four clients with 100 requests each make 400 requests, against 200 for the single client.
    const double fourClients = rate(server.port(), courses, 4, 100, &courseBytes);
    std::printf("demo data generation: %.1f ms (1,000-course bench class included)\n", server.demoDataMilliseconds());
    std::printf("course/courseList, 1,000 courses (%zu bytes): %.0f req/s with 1 client, %.0f req/s with 4 clients\n",
                courseBytes, oneClient, fourClients);
    std::printf("anchor getServerVersion (%zu bytes): %.0f req/s with 1 client\n", anchorBytes, anchorRate);
    // A ratio below 1 means courseList is served more slowly than the anchor, e.g. 300 req/s
    // against 6,000 req/s gives 0.050.
    std::printf("ratio courseList / anchor: %.3f (1 client), %.3f (4 clients)\n", oneClient / anchorRate,
                fourClients / anchorRate);
    server.stop();
    return 0;
}
