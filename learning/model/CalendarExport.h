#pragma once

#include "learning/model/CalendarModel.h"

#include <QDateTime>

#include <string>
#include <vector>

// The student's courses as an iCalendar file (RFC 5545): one event per course, its UID fixed by the class and
// the course so that importing a later export updates the events instead of adding them again.
namespace kelo::learning {

// "kelo-course-<classId>-<courseId>@qinghe".
std::string courseUid(const CourseModel &course);
// The classroom page without a ticket in its query (the file leaves the machine; the ticket must not).
QString pageWithoutTicket(const QString &address);
// A text value escaped ("\\", ";", ",", line breaks) for a property.
std::string escapeText(const QString &text);
// A content line folded to lines of at most 75 octets (never inside a UTF-8 character), CRLF-terminated.
std::string foldLine(const std::string &line);

// The whole file. Courses whose date or times do not read are left out; times are the service's local times,
// written in UTC. `stamp` is the export's moment (DTSTAMP).
std::string iCalendar(const std::vector<DayCourse> &courses, const QDateTime &stamp);

} // namespace kelo::learning
