/*
 * Turns the calendar service's replies into data and builds its request paths. monthCoursesPath
 * asks for a month and readMonthReply maps each date to the course references it lists.
 * dayCoursesPath sends a chosen day's references as JSON, readDayReply reads its classes and
 * courses, and dayCourseRow turns each entry into a course-list row. monthGrid and calendarToday
 * place the tiles. Both readers first pass through resultOf, which checks the envelope.
 */
#include "learning/model/CalendarModel.h"

#include "platform/base/Json.h"
#include "service/Encoding.h"

#include <QCoreApplication>

#include <utility>

namespace kelo::learning {

namespace {

QString text(const Json::Value &object, const char *key)
{
    return QString::fromStdString(json::textOf(object, key));
}

// The reply's result when the envelope is code 200 with an object; nothing otherwise.
// The reply's result, moved out of the document (a copy would cost as much as the reading).
std::optional<Json::Value> resultOf(std::string_view body)
{
    std::optional<Json::Value> root = json::parseObject(body);
    // "success" must read exactly 200, and "result" must be an object; a missing or null result
    // fails the check.
    if (!root || json::intOf(*root, "success") != 200 || !json::member(*root, "result").isObject())
        return std::nullopt;
    // Moves the member out of the parsed root, which is discarded when the function returns.
    return std::move((*root)["result"]);
}

// Only the class, what the row of an overdue class shows.
void leanParameter(DownParameter &p, bool replay)
{
    // Serial numbers and the schedule are always cleared; the course ids, replay type and live id
    // are also cleared, except for the download record (replay true), which keeps them.
    p.scheduleSerialNum.clear();
    p.lectureSerialNum.clear();
    p.currentScheduleId = 0;
    p.isStandardClass = 0;
    if (replay)
        return;
    p.courseId.clear();
    p.classId.clear();
    p.replayType = 0;
    p.liveDownId.clear();
}

} // namespace

CalendarMonth CalendarMonth::stepped(int months) const
{
    // QDate carries the step across years: a month of 2019-01 stepped by -1 gives 2018-12.
    const QDate first = QDate(year, month, 1).addMonths(months);
    return of(first);
}

MonthGrid monthGrid(CalendarMonth month)
{
    MonthGrid grid;
    grid.month = month;
    const QDate first(month.year, month.month, 1);
    // Sunday gives 0 leading tiles, Monday 1 and Saturday 6.
    grid.leading = first.dayOfWeek() % 7; // Qt counts Monday 1 to Sunday 7
    const int used = grid.leading + first.daysInMonth();
    // A 31-day month starting on Saturday uses 6 + 31 = 37 tiles and gets 42; February 2015, which
    // starts on Sunday, uses 28 and gets 35.
    const int tiles = used <= 35 ? 35 : used <= 42 ? 42 : used;
    grid.days.reserve(size_t(tiles));
    for (int i = 0; i < tiles; ++i)
        grid.days.push_back(first.addDays(i - grid.leading));
    return grid;
}

QDate calendarToday(const QDateTime &now)
{
    return now.toLocalTime().date();
}

QString dayText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

std::string monthCoursesPath(const std::string &userId, CalendarMonth month)
{
    // The month is written without zero padding, e.g. 3, under the parameter name "mouth".
    return "course/mouthCourseList?userId=" + userId + "&year=" + std::to_string(month.year)
        + "&mouth=" + std::to_string(month.month);
}

std::optional<MonthMarks> readMonthReply(std::string_view body)
{
    const std::optional<Json::Value> result = resultOf(body);
    if (!result)
        return std::nullopt;
    MonthMarks marks;
    for (const Json::Value &day : json::arrayOf(*result, "dateCourseList")) {
        // Days whose date does not read are skipped; a day whose list is empty still becomes a key
        // with no references, and a date that repeats adds to the same vector.
        const QDate date = QDate::fromString(text(day, "courseDate"), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            continue;
        std::vector<DayCourseRef> &courses = marks[date];
        for (const Json::Value &c : json::arrayOf(day, "courseList"))
            courses.push_back({json::intOf(c, "classCourseId"), json::intOf(c, "classId"), json::intOf(c, "classStudentId")});
    }
    return marks;
}

std::string dayQuery(const std::vector<DayCourseRef> &courses)
{
    Json::Value list(Json::arrayValue);
    for (const DayCourseRef &c : courses) {
        Json::Value item;
        item["classCourseId"] = c.classCourseId;
        item["classId"] = c.classId;
        // A classStudentId of 0 is treated as absent and left out of the item.
        if (c.classStudentId != 0)
            item["classStudentId"] = c.classStudentId;
        list.append(item);
    }
    Json::Value query;
    query["courses"] = list;
    // The trailing newline becomes part of the query text that dayCoursesPath escapes.
    return json::write(query) + "\n";
}

std::string dayCoursesPath(const std::string &userId, const std::vector<DayCourseRef> &courses)
{
    return "course/dayCourseList?userId=" + userId + "&json=" + escapeQuery(dayQuery(courses));
}

std::optional<std::vector<DayCourse>> readDayReply(std::string_view body)
{
    const std::optional<Json::Value> result = resultOf(body);
    if (!result)
        return std::nullopt;
    const Json::Value &entries = json::arrayOf(*result, "classInfoCourses");
    // A missing or empty array gives nothing here, whereas the month reader returns empty marks.
    if (entries.empty())
        return std::nullopt;
    std::vector<DayCourse> out;
    for (const Json::Value &e : entries) {
        DayCourse day;
        day.classTypeName = text(e, "classTypeName");
        day.classNo = text(e, "classNo");
        day.classPayUrl = text(e, "classPayUrl");
        day.haveFenqi = json::boolOf(e, "haveFenqi");
        day.classFenqiIndex = json::intOf(e, "classFenqiIndex");
        // Only an instalment class at index 300 is left without a course; a class with an
        // instalment at another index still reads its course.
        if (!(day.haveFenqi && day.classFenqiIndex == 300)) {
            const Json::Value &pc = json::member(e, "classPcCourse");
            CourseModel course = readCourse(pc, readChapter(pc));
            // A course read from the day reply gets play type 1 when it has none, an entry time of
            // 0, and the instalment index and pay page of its class entry.
            if (course.homework.playType == 0)
                course.homework.playType = 1;
            course.entryTime = 0;
            course.classFenqiIndex = day.classFenqiIndex;
            course.payUrl = day.classPayUrl;
            day.course = std::move(course);
        }
        out.push_back(std::move(day));
    }
    return out;
}

CourseRow dayCourseRow(const DayCourse &day, const OnDiskCheck &onDisk)
{
    CourseRow row;
    row.className = day.className();
    if (day.course)
        row.course = *day.course;
    // Any instalment class shows the notice, whatever its index; the course, if present, was
    // copied into the row beforehand.
    if (day.haveFenqi) {
        row.notice = QCoreApplication::translate("kelo::CourseRow", "您的VIP已过期,请重新购买或升级VIP用户!");
        return row;
    }
    if (!day.course)
        return row;
    CourseModel usable = *day.course;
    // Usability is forced before the state is computed; live and countdown are cleared afterwards,
    // so a course that has not started keeps only a disabled classroom button.
    usable.canUse = true;
    row.state = courseRowState(usable, false, onDisk);
    row.state.live = false;
    row.state.countdown = false;
    // The courseware record loses its course and class ids as well, while the download record
    // keeps them.
    leanParameter(row.state.ppt.param, false);
    leanParameter(row.state.down.param, true);
    return row;
}

int dayPopupHeight(int rows, int rowHeight)
{
    // For example, 3 rows of height 60 give 3 × 40 + 50 = 170 and 10 rows give 450, which is
    // capped at 250; a row height below 20 can drive the value to 0 or below, e.g. 5 rows of 10
    // give 0, and then 110 is used.
    const int height = rows * (rowHeight - 20) + 50;
    return height <= 0 ? 110 : std::min(height, 250);
}

} // namespace kelo::learning
