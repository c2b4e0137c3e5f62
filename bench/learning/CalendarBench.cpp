// The schedule calendar's month switch with 200 courses in the month: the tiles of the new month built, its
// reply read, the dots set and the grid repainted (goal < 16 ms), against the anchor: Qt's own month calendar
// (QCalendarWidget) turning to the same month and repainting.
#include "bench/Timing.h"
#include "learning/calendar/CalendarGrid.h"
#include "platform/base/Json.h"
#include "platform/ui/Skin.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kelo;

namespace {

// A month reply with `courses` courses spread over the month's days, several classes a day.
std::string monthReply(learning::CalendarMonth month, int courses)
{
    // Days in the month; March 2027 has 31.
    const int days = QDate(month.year, month.month, 1).daysInMonth();
    Json::Value list(Json::arrayValue);
    for (int d = 1; d <= days; ++d) {
        Json::Value day;
        day["courseDate"] = learning::dayText(QDate(month.year, month.month, d)).toStdString();
        // Course c lands on day c mod days + 1. With 200 courses in 31 days, days 1 to 14 get 7
        // courses and the rest get 6 (200 = 31 * 6 + 14).
        for (int c = d - 1; c < courses; c += days) {
            Json::Value course;
            course["classCourseId"] = 100000 + c;
            course["classDate"] = day["courseDate"];
            course["classId"] = 100 + c % 12;
            course["classStudentId"] = 5100 + c % 12;
            day["courseList"].append(course);
        }
        // Days without courses are left out of the reply.
        if (day.isMember("courseList"))
            list.append(day);
    }
    Json::Value root;
    root["success"] = 200;
    root["result"]["dateCourseList"] = list;
    return json::write(root);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::skin::install(app);
    const learning::CalendarMonth months[] = {{2027, 3}, {2027, 4}};
    const std::string replies[] = {monthReply(months[0], 200), monthReply(months[1], 200)};
    size_t marked = 0;
    // Before any timing, this checks that the reply reads back to all 200 courses; a failed read
    // counts 0 and ends the program.
    const std::optional<learning::MonthMarks> marks = learning::readMonthReply(replies[0]);
    for (const auto &[day, courses] : marks.value_or(learning::MonthMarks()))
        marked += courses.size();
    if (marked != 200) {
        std::fprintf(stderr, "the month holds %zu courses\n", marked);
        return 1;
    }

    CalendarGrid grid;
    grid.resize(grid.sizeHint());
    grid.show();
    int flip = 0;
    const auto switchMonth = [&] {
        // Alternates between the two months, so every call is a real change.
        flip ^= 1;
        // The selected date stays fixed across both months.
        grid.setMonth(learning::monthGrid(months[flip]), QDate(2027, 3, 14));
        // value() throws if the reply cannot be read.
        grid.setMarks(learning::readMonthReply(replies[flip]).value());
        // repaint() paints at once, so the paint falls inside the timed call.
        grid.repaint();
    };
    switchMonth(); // warm-up: fonts
    QCoreApplication::processEvents();
    const double switched = kelo::bench::medianMillis(101, switchMonth);

    QCalendarWidget anchor;
    // The anchor gets the grid's size, so both paint the same area.
    anchor.resize(grid.size());
    anchor.show();
    const auto turnAnchor = [&] {
        flip ^= 1;
        anchor.setCurrentPage(months[flip].year, months[flip].month);
        anchor.repaint();
    };
    // An untimed first turn, matching the grid's warm-up.
    turnAnchor();
    QCoreApplication::processEvents();
    const double anchored = kelo::bench::medianMillis(101, turnAnchor);
    // The reading step alone, timed on the first month's reply.
    const double read = kelo::bench::medianMillis(101, [&] { learning::readMonthReply(replies[0]); });

    std::printf("calendar month switch with %zu courses, tiles built + reply read + repainted: %.3f ms (goal < 16 ms)\n",
                marked, switched);
    std::printf("  of which reading the month reply (%zu bytes): %.3f ms\n", replies[0].size(), read);
    // A ratio above 1 means the grid's switch took longer than the anchor's.
    std::printf("anchor QCalendarWidget turning to the month and repainting: %.3f ms; ratio %.2f\n", anchored,
                switched / anchored);
    return 0;
}
