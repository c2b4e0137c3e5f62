#pragma once

#include "learning/model/CourseListModel.h"

#include <QDate>
#include <QDateTime>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The schedule calendar without widgets: the tiles of a month, the month's marks ("course/mouthCourseList"),
// the day query and the day reply ("course/dayCourseList") and the row each day course shows.
namespace kelo::learning {

// A displayed month. Months step across years (January - 1 is December of the year before).
struct CalendarMonth
{
    int year = 0;
    int month = 0;

    CalendarMonth stepped(int months) const;
    // The month holding a date.
    static CalendarMonth of(const QDate &date) { return {date.year(), date.month()}; }
    bool operator==(const CalendarMonth &) const = default;
};

// The tiles of a month, Sunday first: the last days of the month before (so that the 1st sits under its
// weekday), every day of the month, then days of the next month up to 35 tiles, or 42 when 36 to 41 are used.
struct MonthGrid
{
    CalendarMonth month;
    std::vector<QDate> days;
    int leading = 0; // tiles of the month before

    bool inMonth(int tile) const { return days[size_t(tile)].month() == month.month; }
};
MonthGrid monthGrid(CalendarMonth month);

// The date a calendar marks as today: the local date of the moment (not the UTC date).
QDate calendarToday(const QDateTime &now);

// "2019-01-05": the form tiles and replies name a day by.
QString dayText(const QDate &date);

// A course as the month reply names it.
struct DayCourseRef
{
    int classCourseId = 0;
    int classId = 0;
    int classStudentId = 0; // 0 when the reply has none

    bool operator==(const DayCourseRef &) const = default;
};
using MonthMarks = std::map<QDate, std::vector<DayCourseRef>>;

std::string monthCoursesPath(const std::string &userId, CalendarMonth month);
// Nothing unless code 200 with an object result; no marks when "dateCourseList" is missing or empty (the
// month has no courses); days whose date does not read are left out.
std::optional<MonthMarks> readMonthReply(std::string_view body);

// {"courses":[{"classCourseId":…,"classId":…,"classStudentId":…},…]} written compactly, classStudentId only
// when it is not 0.
std::string dayQuery(const std::vector<DayCourseRef> &courses);
std::string dayCoursesPath(const std::string &userId, const std::vector<DayCourseRef> &courses);

// One entry of the day reply: the class and, unless the class is overdue (instalment 300), its course.
struct DayCourse
{
    QString classTypeName;
    QString classNo;
    QString classPayUrl;
    bool haveFenqi = false;
    int classFenqiIndex = 0;
    std::optional<CourseModel> course;

    QString className() const { return classTypeName + u' ' + classNo; }
};
// Nothing unless code 200 with an object whose "classInfoCourses" is a non-empty array.
std::optional<std::vector<DayCourse>> readDayReply(std::string_view body);

// The row of a day course: the class view's buttons, except that every course counts as usable, a course not
// started only disables its classroom button (no countdown, no live badge) and the download records carry no
// serial numbers. An instalment class shows its notice in place of the buttons.
CourseRow dayCourseRow(const DayCourse &day, const OnDiskCheck &onDisk);

// The pop-up's height for n rows: n x (rowHeight - 20) + 50, at most 250 (110 when not positive).
int dayPopupHeight(int rows, int rowHeight);

} // namespace kelo::learning
