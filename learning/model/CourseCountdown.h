#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

namespace kelo {

// The countdown of one course list: the rows whose classroom opens later, each with its seconds from the
// service's time at load, measured against the local clock from the moment the list was built. One timer per
// list, ticking every second while any entry waits; clearing the list drops its entries.
class CourseCountdown : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<std::int64_t()>; // seconds since 1970

    explicit CourseCountdown(QObject *parent = nullptr);

    // Tests drive the clock; the default is the local clock.
    void setClock(Clock clock);

    void add(int row, std::int64_t seconds);
    // Takes the current time as the base and ticks while entries wait.
    void start();
    void clear();
    bool running() const { return m_timer.isActive(); }
    size_t size() const { return m_entries.size(); }

    // One tick: every entry whose seconds are below the elapsed time is due and leaves the list.
    void tick();

signals:
    void due(int row);

private:
    struct Entry
    {
        int row;
        std::int64_t seconds;
    };

    QTimer m_timer;
    Clock m_clock;
    std::int64_t m_base = 0;
    std::vector<Entry> m_entries;
};

} // namespace kelo
