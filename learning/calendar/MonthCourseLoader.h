#pragma once

#include "learning/model/CalendarModel.h"

#include <QObject>

namespace kelo {

// Fetches a month of the student's courses: first the marks ("course/mouthCourseList"), then the details of
// every marked course in one "course/dayCourseList" query. Loading another month drops the replies of the
// one before; replies reach the UI thread while the loader lives.
class MonthCourseLoader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void load(learning::CalendarMonth month);
    // Shows a month's two reply bodies as if they had come (the demo pictures), sending nothing.
    void showReplies(learning::CalendarMonth month, const std::string &marks, const std::string &days);
    learning::CalendarMonth month() const { return m_month; }
    const std::vector<learning::DayCourse> &courses() const { return m_courses; }

signals:
    // The month's marks (nothing when the request failed).
    void marksArrived(const std::optional<kelo::learning::MonthMarks> &marks);
    // The month's course details (none when it has no courses or a request failed: received false).
    void coursesArrived(const std::vector<kelo::learning::DayCourse> &courses, bool received);
    // The marks' or the details' request brought no answer the client can read.
    void noAnswer();

private:
    // Tells the marks of a reply body; the courses they name (nothing when the reply is no month).
    std::optional<std::vector<learning::DayCourseRef>> showMarks(const std::string &body);
    void showDays(const std::string &body);

    learning::CalendarMonth m_month;
    quint64 m_generation = 0;
    std::vector<learning::DayCourse> m_courses;
};

} // namespace kelo
