/*
 * Times each of `rounds` calls of `run` with a QElapsedTimer, sorts the durations and returns the
 * middle one in milliseconds; with an even count that is the upper of the two middle values, and
 * `rounds` must be at least 1.
 */
#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

// The median of `rounds` runs of `run`, in milliseconds.
inline double medianMs(int rounds, const std::function<void()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
