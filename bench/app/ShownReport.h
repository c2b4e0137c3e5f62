#pragma once

#include <QDateTime>

#include <cstdio>
#include <ctime>

// What a start-up bench program prints once its window is shown: the moment (milliseconds since the epoch) and
// the main thread's CPU time until then (milliseconds), on one line read by bench_startup.
inline void printShown()
{
    timespec cpu {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    std::printf("%lld %.1f\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6);
    std::fflush(stdout);
}
