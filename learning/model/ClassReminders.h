#pragma once

#include "learning/model/CalendarModel.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <set>
#include <vector>

namespace kelo::learning {

// A course the student may be reminded of.
struct ReminderCourse
{
    int classId = 0;
    int courseId = 0;
    QString courseName;
    QString className;
    QDateTime start; // local times
    QDateTime end;

    bool operator==(const ReminderCourse &) const = default;
};
// The courses of the calendar's details that have a time and buttons (not an instalment class's notice).
std::vector<ReminderCourse> reminderCourses(const std::vector<DayCourse> &courses);

// Reminds the student of each course a chosen number of minutes before it starts, once per course: a course is
// due from (start - lead) until its end. The clock is read on every check, so a wall-clock jump (a machine that
// slept) is noticed at the next check: the timer never waits longer than a minute, and a course whose reminder
// time passed while asleep is still shown once if it has not ended. A changed lead time checks at once.
class ClassReminders : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    static constexpr int kDefaultLeadMinutes = 10;
    static constexpr qint64 kLongestWaitMs = 60 * 1000;

    explicit ClassReminders(QObject *parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setEnabled(bool on);
    void setLeadMinutes(int minutes);
    // Replaces the known courses of a source (e.g. one month); courses already reminded of stay reminded.
    void setCourses(int source, std::vector<ReminderCourse> courses);

    // Reminds of every due course and sets the timer for the next check.
    void check();

    int leadMinutes() const { return m_leadMinutes; }
    // When the next check runs (null when nothing is left to remind of).
    QDateTime nextCheck() const { return m_next; }

signals:
    void remind(const kelo::learning::ReminderCourse &course);

private:
    bool due(const ReminderCourse &course, const QDateTime &now) const;

    Clock m_clock = [] { return QDateTime::currentDateTime(); };
    QTimer m_timer;
    bool m_enabled = true;
    int m_leadMinutes = kDefaultLeadMinutes;
    std::map<int, std::vector<ReminderCourse>> m_courses;
    std::set<std::pair<int, int>> m_reminded; // (classId, courseId)
    QDateTime m_next;
};

} // namespace kelo::learning

Q_DECLARE_METATYPE(kelo::learning::ReminderCourse)
