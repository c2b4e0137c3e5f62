/*
 * Picks remindable courses from day entries and schedules one reminder per course. reminderCourses
 * turns day courses into local start and end moments; setCourses stores them per source, and every
 * setter runs check. check stops the single-shot timer, emits remind for due courses, records them
 * in m_reminded, and restarts the timer toward the earliest reminder time still ahead, waiting at
 * most kLongestWaitMs.
 */
#include "learning/model/ClassReminders.h"

#include "platform/base/Log.h"

namespace kelo::learning {

std::vector<ReminderCourse> reminderCourses(const std::vector<DayCourse> &courses)
{
    std::vector<ReminderCourse> out;
    for (const DayCourse &day : courses) {
        // Every instalment class is skipped, whatever its index.
        if (!day.course || day.haveFenqi)
            continue;
        const CourseModel &c = *day.course;
        const QDate date = QDate::fromString(c.courseDate, QStringLiteral("yyyy-MM-dd"));
        ReminderCourse r {c.classId, c.courseId, c.courseName, day.className(),
                          QDateTime(date, QTime::fromString(c.courseStartTime, QStringLiteral("HH:mm"))),
                          QDateTime(date, QTime::fromString(c.courseEndTime, QStringLiteral("HH:mm")))};
        // An unreadable date or either unreadable time drops the course.
        if (!r.start.isValid() || !r.end.isValid())
            continue;
        // A course that runs past midnight ends on the next day.
        if (r.end <= r.start)
            r.end = r.end.addDays(1);
        out.push_back(std::move(r));
    }
    return out;
}

ClassReminders::ClassReminders(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ClassReminders::check);
}

void ClassReminders::setEnabled(bool on)
{
    m_enabled = on;
    check();
}

void ClassReminders::setLeadMinutes(int minutes)
{
    // A negative lead is treated as 0, so the reminder comes at the start time.
    m_leadMinutes = std::max(0, minutes);
    check();
}

void ClassReminders::setCourses(int source, std::vector<ReminderCourse> courses)
{
    m_courses[source] = std::move(courses);
    check();
}

bool ClassReminders::due(const ReminderCourse &course, const QDateTime &now) const
{
    // With a start of 10:00 and a lead of 10 minutes, the course is due from 09:50 until just
    // before its end.
    return now >= course.start.addSecs(-60 * qint64(m_leadMinutes)) && now < course.end;
}

void ClassReminders::check()
{
    m_timer.stop();
    // The timer stays stopped and nextCheck stays null while reminders are disabled.
    m_next = {};
    if (!m_enabled)
        return;
    const QDateTime now = m_clock();
    std::vector<ReminderCourse> dueNow;
    for (const auto &[source, courses] : m_courses) {
        for (const ReminderCourse &course : courses) {
            // The key is (classId, courseId), so a course listed under two sources is reminded
            // only once.
            if (course.end <= now || m_reminded.contains({course.classId, course.courseId}))
                continue;
            if (due(course, now)) {
                m_reminded.insert({course.classId, course.courseId});
                dueNow.push_back(course);
                continue;
            }
            // Reached only by a course that has not ended and is not yet due, so its reminder time
            // lies ahead of now.
            const QDateTime at = course.start.addSecs(-60 * qint64(m_leadMinutes));
            if (!m_next.isValid() || at < m_next)
                m_next = at;
        }
    }
    if (m_next.isValid())
        m_timer.start(int(std::clamp<qint64>(now.msecsTo(m_next), 0, kLongestWaitMs)));
    // Signals go out only after m_reminded and the timer are updated, so a slot that causes
    // another check finds these courses already reminded.
    for (const ReminderCourse &course : dueNow) {
        KLOG_INFO << "class reminder: course " << course.courseId << " of class " << course.classId;
        emit remind(course);
    }
}

} // namespace kelo::learning
