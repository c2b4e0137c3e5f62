/*
 * Counts down to the moment a row's classroom opens. add collects (row, seconds) entries, start
 * takes the clock's current seconds as the base and runs a one-second timer, and each tick
 * compares the elapsed seconds with every entry, removing and emitting due for the ones that have
 * passed. Entries added after start wait until the next tick.
 */
#include "learning/model/CourseCountdown.h"

#include <QDateTime>

#include <algorithm>

namespace kelo {

CourseCountdown::CourseCountdown(QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &CourseCountdown::tick);
}

void CourseCountdown::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void CourseCountdown::add(int row, std::int64_t seconds)
{
    m_entries.push_back({row, seconds});
}

void CourseCountdown::start()
{
    m_timer.stop();
    // With no entries the timer stays stopped and the base is left unchanged.
    if (m_entries.empty())
        return;
    m_base = m_clock();
    m_timer.start();
}

void CourseCountdown::clear()
{
    m_timer.stop();
    m_entries.clear();
}

void CourseCountdown::tick()
{
    // Elapsed time comes from the clock rather than from counting ticks, so a delayed or missed
    // tick does not delay a row.
    const std::int64_t elapsed = m_clock() - m_base;
    std::vector<int> dueRows;
    std::erase_if(m_entries, [&](const Entry &e) {
        // An entry is due only once elapsed exceeds its seconds: an entry of 5 becomes due at an
        // elapsed time of 6.
        if (e.seconds >= elapsed)
            return false;
        dueRows.push_back(e.row);
        return true;
    });
    // The rows are removed and the timer is stopped before any signal goes out.
    if (m_entries.empty())
        m_timer.stop();
    for (int row : dueRows)
        emit due(row);
}

} // namespace kelo
