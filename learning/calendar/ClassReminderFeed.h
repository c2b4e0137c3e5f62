#pragma once

#include "learning/model/ClassReminders.h"

#include <QObject>
#include <QTimer>

namespace kelo {

class MonthCourseLoader;

// The signed-in student's class reminders: the courses of this month and the next (fetched like the
// calendar's, again every half hour so that new courses and a new month come in), the switch and the lead
// time of the installation's settings, and the scheduler that says when to remind.
class ClassReminderFeed : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 30 * 60 * 1000;

    explicit ClassReminderFeed(QObject *parent = nullptr);

    // The moment the feed calls now: which months it fetches and when the scheduler reminds (tests).
    void setClock(const learning::ClassReminders::Clock &clock);
    void setRefreshInterval(int ms) { m_refresh.setInterval(ms); }

    // Fetches the courses of this month and the next (again). A month whose fetch fails keeps the courses
    // known before, so that a network hiccup does not lose the reminders of the day.
    void refresh();
    learning::ClassReminders &reminders() { return m_reminders; }

    // The notification's text for a course.
    static QString reminderText(const learning::ReminderCourse &course, const QDateTime &now);

signals:
    void remind(const kelo::learning::ReminderCourse &course);

private:
    void applySettings();

    learning::ClassReminders::Clock m_clock = [] { return QDateTime::currentDateTime(); };
    learning::ClassReminders m_reminders;
    MonthCourseLoader *m_months[2] = {nullptr, nullptr};
    QTimer m_refresh;
};

} // namespace kelo
