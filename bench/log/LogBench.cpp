// Logging cost: 1,000 debug lines through the client's log (macro, redaction, its own line format, rolling
// file with a flush per line) against spdlog alone writing the same lines to a rolling file with its default
// pattern and the same flush policy (the anchor). Also the time from initialising the log to the first line
// on disk.
#include "platform/base/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLines = 1000;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Result
{
    double firstLineMs;
    double totalMs;
};

Result clientLog(const QString &folder)
{
    const auto start = Clock::now();
    kelo::log::init({5, folder, 20, 10});
    KLOG_DEBUG << "url:[https://api.example/NPcClient/course/courseList?userId=1&classId=2] line " << 0;
    const auto first = Clock::now();
    for (int i = 1; i < kLines; ++i)
        KLOG_DEBUG << "url:[https://api.example/NPcClient/course/courseList?userId=1&classId=2] line " << i;
    kelo::log::shutdown();
    const auto end = Clock::now();
    return {ms(first - start), ms(end - start)};
}

Result spdlogAlone(const QString &folder)
{
    const auto start = Clock::now();
    QDir().mkpath(folder);
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>((folder + "plain.log").toStdString(),
                                                                       20 * 1048576, 9);
    auto logger = std::make_shared<spdlog::logger>("plain", sink);
    logger->set_level(spdlog::level::debug);
    logger->flush_on(spdlog::level::trace);
    logger->debug("url:[https://api.example/NPcClient/course/courseList?userId=1&classId=2] line {}", 0);
    const auto first = Clock::now();
    for (int i = 1; i < kLines; ++i)
        logger->debug("url:[https://api.example/NPcClient/course/courseList?userId=1&classId=2] line {}", i);
    logger->flush();
    const auto end = Clock::now();
    return {ms(first - start), ms(end - start)};
}

} // namespace

int main()
{
    QTemporaryDir dir;
    // warm the file system and the allocator once, then measure the best of five runs each
    Result ours {1e9, 1e9};
    Result anchor {1e9, 1e9};
    for (int run = 0; run < 5; ++run) {
        const Result a = clientLog(dir.path() + QString("/ours%1/").arg(run));
        const Result b = spdlogAlone(dir.path() + QString("/anchor%1/").arg(run));
        ours = {std::min(ours.firstLineMs, a.firstLineMs), std::min(ours.totalMs, a.totalMs)};
        anchor = {std::min(anchor.firstLineMs, b.firstLineMs), std::min(anchor.totalMs, b.totalMs)};
    }
    std::printf("log: %d debug lines, best of 5\n", kLines);
    std::printf("  first line on disk: client %.3f ms, spdlog alone %.3f ms, ratio %.2f\n", ours.firstLineMs,
                anchor.firstLineMs, ours.firstLineMs / anchor.firstLineMs);
    std::printf("  all lines:          client %.3f ms, spdlog alone %.3f ms, ratio %.2f\n", ours.totalMs,
                anchor.totalMs, ours.totalMs / anchor.totalMs);
    return 0;
}
