// The schedule calendar without widgets: the tiles of a month, today by the local date, the month and day
// replies and the day rows, and the iCalendar export checked by a real iCalendar parser.
#include "learning/model/CalendarExport.h"
#include "learning/model/CalendarModel.h"
#include "learning/model/ClassReminders.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

using namespace kelo;
using namespace kelo::learning;

namespace {

// One month's expected layout: leading is how many tiles before day 1 belong to the month before,
// tiles is the total, and first and last are the dates on the first and last tile. For example,
// August 2020 starts on a Saturday, so 6 tiles lead; 6 + 31 = 37, which pads to 42.
struct GridCase
{
    const char *name;
    int year, month;
    int leading;
    int tiles;
    QDate first, last;
};

class MonthGridTest : public ::testing::TestWithParam<GridCase>
{
};

// The grid always starts on a Sunday, which is Qt's dayOfWeek 7. The leading tiles, the month's
// own days and the trailing padding must add up to tiles.
TEST_P(MonthGridTest, tilesStartOnSundayAndPadTo35Or42)
{
    const GridCase &c = GetParam();
    const MonthGrid grid = monthGrid({c.year, c.month});
    EXPECT_EQ(grid.leading, c.leading);
    ASSERT_EQ(int(grid.days.size()), c.tiles);
    EXPECT_EQ(grid.days.front(), c.first);
    EXPECT_EQ(grid.days.back(), c.last);
    EXPECT_EQ(grid.days.front().dayOfWeek(), 7); // Sunday
    int inMonth = 0;
    for (int i = 0; i < c.tiles; ++i)
        inMonth += grid.inMonth(i);
    // The tiles flagged as in the month must number exactly the month's length. February 2015
    // gives 28, so none of its days is dropped or counted twice.
    EXPECT_EQ(inMonth, QDate(c.year, c.month, 1).daysInMonth());
}

// The name generator uses each case's name field, so the names must stay unique and made only of
// letters, digits and underscores, as gtest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(
    Calendar, MonthGridTest,
    ::testing::Values(
        // starts on Sunday with 28 days: no leading tiles, padded to 35
        GridCase {"Feb2015Sunday", 2015, 2, 0, 35, {2015, 2, 1}, {2015, 3, 7}},
        // starts on Saturday with 31 days: 6 + 31 = 37, padded to 42
        GridCase {"Aug2020Saturday", 2020, 8, 6, 42, {2020, 7, 26}, {2020, 9, 5}},
        // starts on Thursday with 31 days: exactly 35, no padding
        GridCase {"Jan2015Exactly35", 2015, 1, 4, 35, {2014, 12, 28}, {2015, 1, 31}},
        // leap Februaries (divisible by 4; by 400) and a century that is not one
        GridCase {"Feb2016Leap", 2016, 2, 1, 35, {2016, 1, 31}, {2016, 3, 5}},
        GridCase {"Feb2000Leap", 2000, 2, 2, 35, {2000, 1, 30}, {2000, 3, 4}},
        GridCase {"Feb2100NotLeap", 2100, 2, 1, 35, {2100, 1, 31}, {2100, 3, 6}},
        // Monday, Tuesday, Wednesday, Friday starts
        GridCase {"Jun2015Monday", 2015, 6, 1, 35, {2015, 5, 31}, {2015, 7, 4}},
        GridCase {"Sep2015Tuesday", 2015, 9, 2, 35, {2015, 8, 30}, {2015, 10, 3}},
        GridCase {"Jul2015Wednesday", 2015, 7, 3, 35, {2015, 6, 28}, {2015, 8, 1}},
        GridCase {"May2015Friday", 2015, 5, 5, 42, {2015, 4, 26}, {2015, 6, 6}}),
    [](const ::testing::TestParamInfo<GridCase> &info) { return std::string(info.param.name); });

TEST(CalendarMonth, stepsAcrossYearsAndAsksForThatMonth)
{
    // Stepping back from January wraps to December of the year before, and stepping forward from
    // that December lands on January again.
    const CalendarMonth december = CalendarMonth {2019, 1}.stepped(-1);
    EXPECT_EQ(december, (CalendarMonth {2018, 12}));
    // The query keys and the path are compared exactly as the server expects them to be spelled.
    EXPECT_EQ(monthCoursesPath("10001", december), "course/mouthCourseList?userId=10001&year=2018&mouth=12");
    EXPECT_EQ(december.stepped(1), (CalendarMonth {2019, 1}));
    EXPECT_EQ(monthCoursesPath("7", {2019, 6}), "course/mouthCourseList?userId=7&year=2019&mouth=6");
}

// Between midnight and 08:00 in UTC+8 the UTC date is still the day before; the calendar's today is local.
TEST(CalendarToday, isTheLocalDateNearMidnight)
{
    // The old TZ is kept as a pointer and as a copy, so an unset TZ can be told apart from an
    // empty one and restored the right way.
    const char *old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    // 16:30 UTC plus 8 hours is 00:30 on 1 February in Shanghai, and 15:59 UTC is 23:59 on 31
    // January. The two instants fall on either side of local midnight.
    const QDateTime utcEvening(QDate(2019, 1, 31), QTime(16, 30), Qt::UTC); // 00:30 on 1 February there
    const QDateTime utcAfternoon(QDate(2019, 1, 31), QTime(15, 59), Qt::UTC); // 23:59 on 31 January
    const QDate evening = calendarToday(utcEvening);
    const QDate afternoon = calendarToday(utcAfternoon);
    // The zone is restored before the expectations run, so later tests see the original TZ
    // whatever the result here.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(evening, QDate(2019, 2, 1));
    EXPECT_EQ(afternoon, QDate(2019, 1, 31));
}

TEST(CalendarReplies, monthMarksAndTheDayQuery)
{
    // A classCourseId is read whether it comes as a number or a string, and a null classStudentId
    // reads as 0. A courseDate that is not zero-padded ISO, like "2019-6-4", matches no tile and
    // is dropped.
    const auto marks = readMonthReply(R"({"success":200,"result":{"dateCourseList":[
        {"courseDate":"2019-06-03","courseList":[{"classCourseId":11,"classDate":"2019-06-03","classId":2,"classStudentId":null},
                                                {"classCourseId":"12","classDate":"2019-06-03","classId":3,"classStudentId":40}]},
        {"courseDate":"2019-6-4","courseList":[{"classCourseId":13,"classId":2}]}]}})");
    ASSERT_TRUE(marks);
    ASSERT_EQ(marks->size(), 1u); // "2019-6-4" is not a tile's date
    const std::vector<DayCourseRef> &day = marks->at(QDate(2019, 6, 3));
    EXPECT_EQ(day, (std::vector<DayCourseRef> {{11, 2, 0}, {12, 3, 40}}));
    // The day query leaves out classStudentId when it is 0, keeps the order of the marks and ends
    // with a newline.
    EXPECT_EQ(dayQuery(day), "{\"courses\":[{\"classCourseId\":11,\"classId\":2},"
                             "{\"classCourseId\":12,\"classId\":3,\"classStudentId\":40}]}\n");
    // The path percent-encodes braces, quotes, brackets, the comma and the final newline (%0A),
    // but leaves ':' as it is.
    EXPECT_EQ(dayCoursesPath("9", {{1, 2, 0}}),
              "course/dayCourseList?userId=9&json=%7B%22courses%22:%5B%7B%22classCourseId%22:1%2C%22classId%22:2%7D%5D%7D%0A");

    // An empty course list still gives an answer, an empty map. A non-200 success value or an
    // empty text gives no answer at all.
    EXPECT_TRUE(readMonthReply(R"({"success":200,"result":{"dateCourseList":[]}})")->empty());
    EXPECT_FALSE(readMonthReply(R"({"success":500,"result":{"dateCourseList":[]}})"));
    EXPECT_FALSE(readMonthReply(""));
}

// There are three classes. The first has a full course with a homework block. The second has
// haveFenqi set and a pay URL, but keeps its course. The third has haveFenqi set and index 300,
// and reads with no course.
const char *kDayReply = R"({"success":200,"result":{"classInfoCourses":[
    {"classTypeName":"会计","classNo":"A01","classPayUrl":"","haveFenqi":false,"classFenqiIndex":0,
     "classPcCourse":{"courseId":5,"classId":2,"courseName":"总论","courseStatus":0,"courseDate":"2019-06-03",
        "courseStartTime":"19:00","courseEndTime":"21:00","liveUrl":"http://h/live/room/5?ticket=TK1&x=1",
        "pptDownUrl":"http://h/f/a.pdf","canUse":false,"type":0,"liveDownUrl":"","playType":0,"entryTime":60000,
        "scheduleSerialNum":"SS5","chapterId":7,"chapterName":"第一章",
        "pcHomeWork":{"testPaperId":"TP","vipStatus":0}}},
    {"classTypeName":"税务","classNo":"C09","classPayUrl":"http://h/pay/9","haveFenqi":true,"classFenqiIndex":303,
     "classPcCourse":{"courseId":6,"classId":9,"courseName":"税法","courseStatus":2,"courseDate":"2019-06-03",
        "courseStartTime":"08:00","courseEndTime":"09:30"}},
    {"classTypeName":"经济","classNo":"E05","classPayUrl":"http://h/pay/5","haveFenqi":true,"classFenqiIndex":300,
     "classPcCourse":{"courseId":7,"classId":5,"courseName":"导论"}}]}})";

TEST(CalendarReplies, dayRecordsAndTheirRows)
{
    const auto days = readDayReply(kDayReply);
    ASSERT_TRUE(days);
    ASSERT_EQ(days->size(), 3u);
    const DayCourse &first = days->at(0);
    ASSERT_TRUE(first.course);
    EXPECT_EQ(first.className(), QStringLiteral("会计 A01"));
    EXPECT_EQ(first.course->homework.playType, 1); // 0 reads as 1
    EXPECT_EQ(first.course->homework.chapterId, 7); // the chapter is the course's own
    // The reply's entryTime of 60000 is not carried over; the record reads 0.
    EXPECT_EQ(first.course->entryTime, 0);
    EXPECT_FALSE(days->at(2).course); // overdue instalment: only the class

    // The predicate answers false for every string it is asked about, and the row is built from
    // that answer.
    const CourseRow row = dayCourseRow(first, [](const QString &) { return false; });
    EXPECT_TRUE(row.state.hasButtons); // canUse is not consulted
    EXPECT_FALSE(row.state.upgrade);
    EXPECT_FALSE(row.state.live);
    EXPECT_FALSE(row.state.countdown); // a course not started only waits, no countdown
    EXPECT_FALSE(row.state.play.enabled);
    EXPECT_EQ(row.state.play.tip, QStringLiteral("还没到上课时间呢"));
    EXPECT_TRUE(row.state.ppt.enabled);
    // The courseware key is "ppt" followed by the courseId, 5 here. The serial number and the
    // course id of the parameter stay empty.
    EXPECT_EQ(row.state.ppt.param.key, QStringLiteral("ppt5"));
    EXPECT_TRUE(row.state.ppt.param.scheduleSerialNum.isEmpty());
    EXPECT_TRUE(row.state.ppt.param.courseId.empty());
    EXPECT_EQ(row.className, QStringLiteral("会计 A01"));

    // An empty callable is accepted: the instalment row shows a notice instead of buttons.
    const CourseRow instalment = dayCourseRow(days->at(1), {});
    EXPECT_FALSE(instalment.state.hasButtons);
    EXPECT_FALSE(instalment.notice.isEmpty());
    EXPECT_EQ(days->at(1).course->classFenqiIndex, 303);
    EXPECT_EQ(days->at(1).course->payUrl, QStringLiteral("http://h/pay/9"));

    EXPECT_FALSE(readDayReply(R"({"success":200,"result":{"classInfoCourses":[]}})"));
    // With 3 rows the pop-up is 250 high, and with 1 row it is 140. A row height of 0 falls back
    // to 110.
    EXPECT_EQ(dayPopupHeight(3, 110), 250);
    EXPECT_EQ(dayPopupHeight(1, 110), 140);
    EXPECT_EQ(dayPopupHeight(3, 0), 110); // not positive
}

TEST(CalendarExport, escapesAndFoldsByOctets)
{
    // Commas, semicolons and backslashes get a backslash in front, and a newline becomes the two
    // characters \n, as iCalendar text values require.
    EXPECT_EQ(escapeText(QStringLiteral("a,b;c\\d\ne")), "a\\,b\\;c\\\\d\\ne");
    const std::string folded = foldLine("SUMMARY:" + std::string(100, 'x'));
    // Lines are cut at 75 octets: "SUMMARY:" is 8, plus 67 x's makes 75. The rest continues after
    // CRLF and a space, and every line ends in CRLF.
    EXPECT_EQ(folded, "SUMMARY:" + std::string(67, 'x') + "\r\n " + std::string(33, 'x') + "\r\n");
    // a three-octet character is never cut: the line breaks before it
    const std::string chinese = foldLine("SUMMARY:" + QString(30, QChar(0x4F1A)).toStdString());
    const size_t cut = chinese.find("\r\n");
    // Each U+4F1A is 3 octets in UTF-8, so 8 + 22 × 3 = 74. A 23rd character would reach 77, past
    // 75, so the cut comes first.
    EXPECT_EQ(cut, size_t(8 + 3 * 22)); // 74 octets, the next character would make 77
    // Both ticket and userTicket are removed and other parameters are kept. A URL that is not http
    // gives an empty string.
    EXPECT_EQ(pageWithoutTicket(QStringLiteral("http://h/live/room/5?ticket=TK1&x=1&userTicket=2")),
              QStringLiteral("http://h/live/room/5?x=1"));
    EXPECT_EQ(pageWithoutTicket(QStringLiteral("javascript:alert(1)")), QString());
}

// The file as a calendar program reads it: Python's icalendar parses it; a second export keeps the UIDs.
TEST(CalendarExport, aRealParserReadsTheFileAndUidsStayStable)
{
    auto days = readDayReply(kDayReply).value();
    // A long name with a comma and a semicolon forces escaping and folding, so the parser must
    // undo both to give back the exact name.
    days[0].course->courseName = QStringLiteral("总论, 第一讲; 会计要素与计量属性的确认(含例题讲解与课后练习)——长标题");
    // The two exports differ only in their timestamp argument. Equal parser output later shows
    // that no printed field depends on it.
    const std::string first = iCalendar(days, QDateTime(QDate(2019, 6, 1), QTime(8, 0), Qt::UTC));
    const std::string second = iCalendar(days, QDateTime(QDate(2019, 6, 2), QTime(9, 0), Qt::UTC));
    QTemporaryDir dir;
    const QString a = dir.filePath("a.ics"), b = dir.filePath("b.ics");
    std::ofstream(a.toStdString(), std::ios::binary) << first;
    std::ofstream(b.toStdString(), std::ios::binary) << second;
    const char *script = R"(
import sys, icalendar
def events(path):
    cal = icalendar.Calendar.from_ical(open(path, 'rb').read())
    return [e for e in cal.walk('VEVENT')]
for path in sys.argv[1:]:
    for e in events(path):
        print('|'.join([str(e['UID']), str(e['SUMMARY']), e.decoded('DTSTART').isoformat(),
                        e.decoded('DTEND').isoformat(), str(e.get('URL', ''))]))
    print('--')
)";
    QProcess python;
    // This needs /usr/bin/python3 with the icalendar module. Without it the exit code is not 0,
    // and the assertion prints Python's stderr.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), a, b});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Each file ends in "--\n", so splitting gives two blocks and a trailing empty string, three
    // parts in all.
    const QStringList parts = QString::fromUtf8(python.readAllStandardOutput()).split(QStringLiteral("--\n"));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], parts[1]); // the same events, the same UIDs: a re-import updates
    const QStringList events = parts[0].trimmed().split(u'\n');
    ASSERT_EQ(events.size(), 2); // the overdue class has no course
    const QStringList e = events[0].split(u'|');
    ASSERT_EQ(e.size(), 5);
    // The UID is built from classId 2 and courseId 5, and not from the export time.
    EXPECT_EQ(e[0], QStringLiteral("kelo-course-2-5@qinghe"));
    EXPECT_EQ(e[1], days[0].course->courseName + QStringLiteral(" - 会计 A01"));
    // 19:00 on 3 June is local time. The parser's offset-carrying ISO text must equal it converted
    // to UTC, with DTEND two hours later.
    const QDateTime start = QDateTime(QDate(2019, 6, 3), QTime(19, 0)).toUTC();
    EXPECT_EQ(QDateTime::fromString(e[2], Qt::ISODate), start);
    EXPECT_EQ(QDateTime::fromString(e[3], Qt::ISODate), start.addSecs(2 * 3600));
    EXPECT_EQ(e[4], QStringLiteral("http://h/live/room/5?x=1"));
}

// argc and argv are static because QCoreApplication keeps references to them for its whole life.
// One application serves every test in the process.
QCoreApplication &reminderApp()
{
    static int argc = 1;
    static char name[] = "learning_model_test";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives until the process ends
    return *QCoreApplication::instance();
}

// The scheduler with a clock the test moves.
struct ReminderFixture
{
    // The clock lambda returns this member, so a test moves time simply by assigning to now.
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(18, 0));
    ClassReminders reminders;
    // The spy is declared after reminders, so members are built in an order that has the object
    // ready before the spy connects to it.
    QSignalSpy spy {&reminders, &ClassReminders::remind};

    ReminderFixture()
    {
        reminderApp();
        reminders.setClock([this] { return now; });
    }
    static ReminderCourse course(int id, const QDateTime &start)
    {
        // Every fixture course is in class 101 and lasts one hour from its start.
        return {101, id, QStringLiteral("课%1").arg(id), QStringLiteral("精品班"), start, start.addSecs(3600)};
    }
    // This is the courseId carried by the i-th emission's first argument.
    int firedCourse(int i) const { return spy.at(i).at(0).value<ReminderCourse>().courseId; }
};

TEST(ClassReminders, aCourseTenMinutesAheadFiresOnce)
{
    ReminderFixture f;
    f.reminders.setCourses(0, {ReminderFixture::course(1, f.now.addSecs(10 * 60)),
                               ReminderFixture::course(2, f.now.addSecs(3 * 3600))});
    ASSERT_EQ(f.spy.size(), 1);
    EXPECT_EQ(f.firedCourse(0), 1);
    // With the default 10-minute lead, course 1 is already due and fires at once. Course 2 starts
    // at +180 minutes, so the next check is at +170.
    EXPECT_EQ(f.reminders.nextCheck(), f.now.addSecs(170 * 60)); // course 2, ten minutes before it
    f.reminders.check();
    // the same course again from a later reply (a refresh of the month) is not reminded twice
    f.reminders.setCourses(0, {ReminderFixture::course(1, f.now.addSecs(10 * 60))});
    EXPECT_EQ(f.spy.size(), 1);
}

TEST(ClassReminders, aChangedLeadTimeReschedules)
{
    ReminderFixture f;
    f.reminders.setCourses(0, {ReminderFixture::course(1, f.now.addSecs(20 * 60))});
    EXPECT_EQ(f.spy.size(), 0);
    // The lead is 10 by default, so a course at +20 is next checked at +10. A lead of 5 moves that
    // to +15.
    EXPECT_EQ(f.reminders.nextCheck(), f.now.addSecs(10 * 60));
    f.reminders.setLeadMinutes(5);
    EXPECT_EQ(f.reminders.nextCheck(), f.now.addSecs(15 * 60));
    f.now = f.now.addSecs(12 * 60);
    f.reminders.check();
    // At +12 the course is 8 minutes away, outside the 5-minute lead. Raising the lead to 30 then
    // fires it at once, with no check needed.
    EXPECT_EQ(f.spy.size(), 0);
    f.reminders.setLeadMinutes(30);
    EXPECT_EQ(f.spy.size(), 1);
    f.reminders.setEnabled(false);
    f.reminders.setCourses(1, {ReminderFixture::course(2, f.now.addSecs(60))});
    EXPECT_EQ(f.spy.size(), 1); // switched off
}

// The machine slept through the reminder time: on waking, a course that has not ended is reminded once.
TEST(ClassReminders, aResumeAfterTheStartFiresOnceUnlessTheCourseEnded)
{
    struct Case
    {
        int wakeMinutes; // after the course's start (it lasts 60 minutes)
        int fired;
    };
    // A wake 5 or 59 minutes after the start fires once, even across two checks. A wake at 60, the
    // course's end, or later fires nothing.
    for (const Case c : {Case {5, 1}, Case {59, 1}, Case {60, 0}, Case {300, 0}}) {
        ReminderFixture f;
        const QDateTime start = f.now.addSecs(30 * 60);
        f.reminders.setCourses(0, {ReminderFixture::course(1, start)});
        EXPECT_EQ(f.spy.size(), 0);
        f.now = start.addSecs(c.wakeMinutes * 60);
        f.reminders.check();
        f.reminders.check();
        EXPECT_EQ(f.spy.size(), c.fired) << "woke " << c.wakeMinutes << " minutes after the start";
    }
}

TEST(ClassReminders, theTimerRemindsWithoutACheck)
{
    reminderApp();
    ClassReminders reminders;
    QSignalSpy spy(&reminders, &ClassReminders::remind);
    // The course is 10 minutes and 300 ms ahead, just outside the 10-minute lead. Nothing fires at
    // once, and the internal timer has to fire about 300 ms later within wait's event loop.
    const QDateTime start = QDateTime::currentDateTime().addSecs(10 * 60).addMSecs(300);
    reminders.setCourses(0, {ReminderFixture::course(1, start)});
    EXPECT_EQ(spy.size(), 0);
    EXPECT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy.size(), 1);
}

TEST(ClassReminders, coursesComeFromTheDayRecords)
{
    // Only the first class yields a reminder. The second has a course but sits under an
    // instalment, and the third has none.
    const std::vector<ReminderCourse> courses = reminderCourses(readDayReply(kDayReply).value());
    ASSERT_EQ(courses.size(), 1u); // the instalment classes have no reminder
    EXPECT_EQ(courses[0].courseId, 5);
    // Start and end combine the courseDate with the start and end times as local date-times.
    EXPECT_EQ(courses[0].start, QDateTime(QDate(2019, 6, 3), QTime(19, 0)));
    EXPECT_EQ(courses[0].end, QDateTime(QDate(2019, 6, 3), QTime(21, 0)));
}

} // namespace
