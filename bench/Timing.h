#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace kelo::bench {

// The median wall time of `rounds` runs, in milliseconds; `setup` runs before each, untimed.
inline double medianMillis(int rounds, const std::function<void()> &setup, const std::function<void()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        setup();
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

inline double medianMillis(int rounds, const std::function<void()> &run)
{
    return medianMillis(rounds, [] {}, run);
}

} // namespace kelo::bench
