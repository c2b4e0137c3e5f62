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
    explicit ClassReminderFeed(QObject *parent = nullptr);

    // Fetches the courses of this month and the next (again).
    void refresh();
    learning::ClassReminders &reminders() { return m_reminders; }

    // The notification's text for a course.
    static QString reminderText(const learning::ReminderCourse &course, const QDateTime &now);

signals:
    void remind(const kelo::learning::ReminderCourse &course);

private:
    void applySettings();

    learning::ClassReminders m_reminders;
    MonthCourseLoader *m_months[2] = {nullptr, nullptr};
    QTimer m_refresh;
};

} // namespace kelo
