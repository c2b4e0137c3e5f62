// The course list read from the service, what each course row offers, the countdown arithmetic and its timer,
// the row updates of download events, the homework pages and the audit and upgrade texts.
#include "learning/model/AuditModel.h"
#include "learning/model/CourseCountdown.h"
#include "learning/model/CourseListModel.h"
#include "platform/base/Json.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelo;

namespace {

// Builds one QCoreApplication on the first call and keeps it for the whole process. argc and argv
// are static because Qt keeps references to them for the application's lifetime. Tests that use
// timers or waits call this first.
QCoreApplication &app()
{
    static int argc = 1;
    static char name[] = "learning_model_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Parses the text and takes its value; it is used only on JSON texts built in this file.
Json::Value parsed(const std::string &text)
{
    return json::parse(text).value();
}

// A reply of one chapter with the given courses (JSON object texts).
std::string reply(const std::vector<std::string> &courses, const std::string &classLevel = "")
{
    // Joins the course texts with commas, e.g. {"a","b"} gives "a,b".
    std::string list;
    for (const std::string &c : courses)
        list += (list.empty() ? "" : ",") + c;
    // classLevel goes right after the opening brace of classChapter, so a non-empty one must end
    // with a comma, as in the lenient-reading test. Every reply holds one chapter, id 7, with the
    // given courses.
    return R"({"success":200,"result":{"classChapter":{)" + classLevel
        + R"("currentTime":"2019-06-01 18:00:00","chapterList":[{"chapterId":7,"chapterName":"第一章","courseList":[)"
        + list + "]}]}}}";
}

CourseModel course(const std::string &fields)
{
    // Reads one course from its fields wrapped in braces, as if it were listed in chapter 7.
    return readCourse(parsed("{" + fields + "}"), ChapterModel {7, 1, QStringLiteral("第一章")});
}

// A disk check that finds nothing for any key, so no download button starts out finished.
const OnDiskCheck nothingOnDisk = [](const QString &) { return false; };

} // namespace

TEST(CourseReading, readsLenientlyAndCopiesTheClassLevelIntoEveryCourse)
{
    // The first course gives its ids and times as strings and its name as a number; the reader
    // converts each to the field's type, e.g. "1001" to 1001 and 12345 to "12345". The class-level
    // text sets the instalment index and the pay URL, which each course receives along with the
    // service time.
    const auto cc = readClassChapter(reply(
        {R"({"courseId":"1001","classId":101,"courseName":12345,"canUse":true,"currentScheduleId":"9000000001001",
             "entryTime":"1800000","pcHomeWork":{"aiStatus":"1","testPaperId":77,"cs":"abc"},"playType":1})",
         R"({"courseId":1002,"pcHomeWork":null,"playType":1})"},
        R"("classFenqiIndex":"303","payUrl":"http://pay/1","isSuspend":0,)"));
    ASSERT_TRUE(cc);
    ASSERT_EQ(cc->chapters.size(), 1u);
    const CourseModel &first = cc->chapters[0].courses[0];
    EXPECT_EQ(first.courseId, 1001);
    EXPECT_EQ(first.courseName, QStringLiteral("12345"));
    EXPECT_TRUE(first.canUse);
    EXPECT_EQ(first.currentScheduleId, 9000000001001LL);
    EXPECT_EQ(first.entryTime, 1800000);
    EXPECT_EQ(first.classFenqiIndex, 303);
    EXPECT_EQ(first.payUrl, QStringLiteral("http://pay/1"));
    EXPECT_EQ(first.currentTime, QStringLiteral("2019-06-01 18:00:00"));
    // aiStatus "1" is read as 1 and testPaperId 77 as the text "77"; the homework also takes the
    // chapter's name and the course's playType.
    EXPECT_EQ(first.homework.aiStatus, 1);
    EXPECT_EQ(first.homework.testPaperId, "77");
    EXPECT_EQ(first.homework.chapterName, "第一章");
    EXPECT_EQ(first.homework.playType, 1);
    // no homework object: all empty, playType not read
    EXPECT_EQ(cc->chapters[0].courses[1].homework, HomeWorkParam());
}

TEST(CourseReading, refusesRepliesWithoutAClassChapterObject)
{
    // Empty text, invalid JSON, a success other than 200, classChapter as an array and result as
    // an array each give no value.
    for (const char *body : {"", "not json", R"({"success":301,"result":{"classChapter":{}}})",
                             R"({"success":200,"result":{"classChapter":[]}})", R"({"success":200,"result":[]})"})
        EXPECT_FALSE(readClassChapter(body)) << body;
    // A chapterList that is an object rather than an array is accepted and yields no chapters.
    const auto noChapters = readClassChapter(R"({"success":200,"result":{"classChapter":{"chapterList":{}}}})");
    ASSERT_TRUE(noChapters);
    EXPECT_TRUE(noChapters->chapters.empty());
}

TEST(CoursePanels, firstMatchingStateWins)
{
    struct Case
    {
        bool expire;
        int suspend;
        bool drop;
        int fenqi;
        kelo::ClassPanel panel;
    };
    // Each case turns off the condition that won the case before it: expiry beats suspension,
    // suspension beats drop-out, and drop-out beats instalment indices 300, 301 and 302; indices
    // 303 and 0 both show the courses.
    const Case cases[] = {
        {true, 1, true, 300, kelo::ClassPanel::Expired},           {false, 1, true, 300, kelo::ClassPanel::Suspended},
        {false, 0, true, 300, kelo::ClassPanel::DroppedOut},       {false, 0, false, 300, kelo::ClassPanel::InstalmentOverdue},
        {false, 0, false, 301, kelo::ClassPanel::Instalment301},   {false, 0, false, 302, kelo::ClassPanel::Instalment302},
        {false, 0, false, 303, kelo::ClassPanel::Courses},         {false, 0, false, 0, kelo::ClassPanel::Courses},
    };
    for (const Case &c : cases) {
        ClassChapter cc;
        cc.classExpire = c.expire;
        cc.isSuspend = c.suspend;
        cc.dropOut = c.drop;
        cc.classFenqiIndex = c.fenqi;
        EXPECT_EQ(choosePanel(cc), c.panel) << c.expire << c.suspend << c.drop << c.fenqi;
    }
}

// Each course state and the four buttons of its row.
TEST(CourseRowStates, eachStateGivesItsButtons)
{
    struct Case
    {
        const char *fields;
        bool live, countdown, play;
        const char *playTip;
        bool ppt, homework, down;
    };
    // Status 0 waits for entry and counts down only with a liveUrl. Status 1 is live and plays
    // only with a liveUrl, offering courseware when it has a pptDownUrl. Status 2 plays its replay
    // with a liveUrl and downloads with a liveDownUrl, or with a liveDownId of type 1 or 2 but not
    // 3. Status 5 plays without a URL. Homework is offered for aiStatus or testPaperId unless
    // vipStatus is 1.
    const Case cases[] = {
        {R"("courseStatus":0,"canUse":true,"liveUrl":"http://l")", false, true, false, "还没到上课时间呢", false, false, false},
        {R"("courseStatus":0,"canUse":true)", false, false, false, "还没到上课时间呢", false, false, false},
        {R"("courseStatus":1,"canUse":true,"liveUrl":"http://l","pptDownUrl":"http://f/a.pdf")", true, false, true, "进入教室", true, false, false},
        {R"("courseStatus":1,"canUse":true)", true, false, false, "无法进入教室,联系教务", false, false, false},
        {R"("courseStatus":2,"canUse":true,"liveUrl":"http://r","liveDownUrl":"http://f/r.mp4")", false, false, true, "观看回放", false, false, true},
        {R"("courseStatus":2,"canUse":true)", false, false, false, "暂无回放", false, false, false},
        {R"("courseStatus":5,"canUse":true)", false, false, true, "观看回放", false, false, false},
        {R"("courseStatus":2,"canUse":true,"type":2,"liveDownId":"gr1")", false, false, false, "暂无回放", false, false, true},
        {R"("courseStatus":2,"canUse":true,"type":1,"liveDownId":"cc1")", false, false, false, "暂无回放", false, false, true},
        {R"("courseStatus":2,"canUse":true,"type":3,"liveDownId":"x1")", false, false, false, "暂无回放", false, false, false},
        {R"("canUse":true,"liveUrl":"http://l","pcHomeWork":{"aiStatus":1})", false, true, false, "还没到上课时间呢", false, true, false},
        {R"("canUse":true,"liveUrl":"http://l","pcHomeWork":{"testPaperId":"T"})", false, true, false, "还没到上课时间呢", false, true, false},
        {R"("canUse":true,"liveUrl":"http://l","pcHomeWork":{"testPaperId":"T","vipStatus":1})", false, true, false, "还没到上课时间呢", false, false, false},
    };
    for (const Case &c : cases) {
        // Own list, nothing on disk; every case is usable, so each one has buttons and no upgrade.
        const CourseRowState s = courseRowState(course(c.fields), false, nothingOnDisk);
        SCOPED_TRACE(c.fields);
        EXPECT_TRUE(s.hasButtons);
        EXPECT_FALSE(s.upgrade);
        EXPECT_EQ(s.live, c.live);
        EXPECT_EQ(s.countdown, c.countdown);
        EXPECT_EQ(s.play.enabled, c.play);
        EXPECT_EQ(s.play.tip, QString::fromUtf8(c.playTip));
        EXPECT_EQ(s.ppt.enabled, c.ppt);
        EXPECT_EQ(s.homework.enabled, c.homework);
        EXPECT_EQ(s.down.enabled, c.down);
    }
}

TEST(CourseRowStates, unusableCourseShowsOnlyTheUpgradeButton)
{
    // A live course with URLs but canUse false loses every button except the upgrade one.
    CourseModel c = course(R"("courseStatus":1,"canUse":false,"liveUrl":"http://l","pptDownUrl":"http://f/a.pdf")");
    CourseRowState s = courseRowState(c, false, nothingOnDisk);
    EXPECT_TRUE(s.upgrade);
    EXPECT_FALSE(s.hasButtons);
    EXPECT_FALSE(s.live);
    EXPECT_FALSE(s.play.enabled);
    EXPECT_FALSE(s.ppt.enabled);
    EXPECT_TRUE(s.upgradeEnabled);
    EXPECT_TRUE(s.upgradePayUrl.isEmpty());

    // The instalment index and pay URL are set only after the first state was taken, so the first
    // click checks below use the own-list state with its empty pay URL.
    c.classFenqiIndex = 303;
    c.payUrl = QStringLiteral("http://pay/303");
    CourseRow row;
    row.state = s;
    // Upgrade takes the click; Play does not, because the row has no buttons.
    EXPECT_TRUE(takesClick(row, CourseButton::Upgrade));
    EXPECT_FALSE(takesClick(row, CourseButton::Play));
    // Recomputed for an audit list, the state carries the course's pay URL, but its upgrade button
    // is disabled and refuses the click.
    s = courseRowState(c, true, nothingOnDisk);
    EXPECT_EQ(s.upgradePayUrl, QStringLiteral("http://pay/303"));
    EXPECT_FALSE(s.upgradeEnabled); // disabled in an audit list
    row.state = s;
    EXPECT_FALSE(takesClick(row, CourseButton::Upgrade));
}

TEST(CourseRowStates, downloadButtonsCarryKeysNamesAndTheFinishedLook)
{
    CourseModel c = course(R"("courseId":42,"classId":9,"courseName":"  第一课\t","courseStatus":2,"canUse":true,
        "pptDownUrl":"http://f/slides","liveDownUrl":"","type":2,"liveDownId":"gr42","scheduleSerialNum":"SS",
        "currentScheduleId":5,"isStandardClass":1)");
    c.classFenqiIndex = 303;
    // Keys are "ppt" or "lve" followed by the course id, here ppt42 and lve42. The disk check
    // answers yes only for lve42, so the replay looks finished and the courseware does not.
    const CourseRowState s = courseRowState(c, true, [](const QString &key) { return key == QLatin1String("lve42"); });
    EXPECT_EQ(s.ppt.param.key, QStringLiteral("ppt42"));
    // The courseware name keeps the spaces and the tab of the course name, while the replay name
    // below is trimmed and gets the .gr extension of type 2.
    EXPECT_EQ(s.ppt.param.fileName, QStringLiteral("  第一课\t--课件")); // a URL without "." has no extension
    EXPECT_FALSE(s.ppt.finished);
    EXPECT_TRUE(s.ppt.param.audit);
    // The audit flag and the instalment index are copied into the courseware parameter.
    EXPECT_EQ(s.ppt.param.classFenqiIndex, 303);
    EXPECT_EQ(s.down.param.key, QStringLiteral("lve42"));
    EXPECT_EQ(s.down.param.fileName, QStringLiteral("第一课--回放.gr"));
    EXPECT_EQ(s.down.param.liveDownId, "gr42");
    EXPECT_EQ(s.down.param.replayType, 2);
    EXPECT_TRUE(s.down.finished);
    EXPECT_EQ(s.down.tip, QStringLiteral("打开回放"));
    // The play button reuses the replay key and passes classId as text and the schedule id as a
    // number.
    EXPECT_EQ(s.play.param.key, QStringLiteral("lve42"));
    EXPECT_EQ(s.play.param.fileName, QStringLiteral("2")); // the status in the file-name slot
    EXPECT_EQ(s.play.param.classId, "9");
    EXPECT_EQ(s.play.param.currentScheduleId, 5);
}

TEST(CourseCountdownArithmetic, secondsFromTheServiceTime)
{
    CourseModel c = course(R"("courseDate":"2019-06-01","courseStartTime":"19:00","entryTime":1800000)");
    c.currentTime = QStringLiteral("2019-06-01 18:00:00");
    // Worked example: a start at 19:00 with entryTime 1800000 opens 1800 seconds early, at 18:30;
    // from 18:00:00 that leaves 1800 seconds.
    EXPECT_EQ(secondsUntilEntry(c), 1800);
    c.currentTime = QStringLiteral("2019-06-01 18:00:59"); // the seconds are ignored
    EXPECT_EQ(secondsUntilEntry(c), 1800);
    c.currentTime = QStringLiteral("2019-06-01 19:10:00");
    // At 19:10 the entry was 600 plus 1800 seconds ago, which gives -2400.
    EXPECT_EQ(secondsUntilEntry(c), -2400);
    c.currentTime = QStringLiteral("2019-06-01"); // fewer numbers than the pattern
    EXPECT_EQ(secondsUntilEntry(c), 0);
    // serviceSeconds of a time without its seconds field gives -1.
    EXPECT_EQ(serviceSeconds(QStringLiteral("2019-06-01 18:00")), -1);
}

TEST(CourseListBuilding, selectsTheLastLiveCourseAndCollectsCountdowns)
{
    // Courses 1 and 3 are live and usable, 4 is live but unusable, and 2 waits with a countdown;
    // after the chapter row, each course's row equals its id.
    const auto cc = readClassChapter(reply({
        R"({"courseId":1,"courseStatus":1,"canUse":true})",
        R"({"courseId":2,"courseStatus":0,"canUse":true,"liveUrl":"http://l","courseDate":"2019-06-01","courseStartTime":"19:00","entryTime":1800000})",
        R"({"courseId":3,"courseStatus":1,"canUse":true})",
        R"({"courseId":4,"courseStatus":1,"canUse":false})",
    }));
    ASSERT_TRUE(cc);
    const BuiltCourseList own = buildCourseRows(*cc, false, nothingOnDisk);
    ASSERT_EQ(own.rows.size(), 5u); // the chapter and four courses
    EXPECT_EQ(own.rows[0].kind, CourseRow::Kind::Chapter);
    // The own list selects row 3, the last live course it can use.
    EXPECT_EQ(own.selectRow, 3);
    ASSERT_EQ(own.countdown.size(), 1u);
    // The one entry is (2, 1800): 2 is both course 2's id and its row, and 1800 is the number of
    // seconds secondsUntilEntry gives for that course.
    EXPECT_EQ(own.countdown[0], std::make_pair(2, std::int64_t(1800)));
    // an audit list selects the last live course, usable or not
    EXPECT_EQ(buildCourseRows(*cc, true, nothingOnDisk).selectRow, 4);
}

TEST(CourseListModelTest, downloadEventsChangeTheRowOfTheirKey)
{
    // The application is created first, for the model tester and the timer behind holdOff.
    app();
    const auto cc = readClassChapter(reply({R"({"courseId":5,"courseStatus":2,"canUse":true,"liveUrl":"http://r",
        "pptDownUrl":"http://f/a.pdf","liveDownUrl":"http://f/r.mp4"})"}));
    CourseListModel model;
    // Fatal mode stops the test at the first inconsistency between the model's signals and its
    // data.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(buildCourseRows(*cc, false, nothingOnDisk).rows);
    // Both keys of course 5 map to row 1, the row after the chapter.
    ASSERT_EQ(model.rowOfKey(QStringLiteral("ppt5")), 1);
    ASSERT_EQ(model.rowOfKey(QStringLiteral("lve5")), 1);

    // Progress changes only the courseware part; the replay progress stays -1.
    model.downloadProgress(QStringLiteral("ppt5"), 40);
    EXPECT_EQ(model.row(1).state.ppt.progress, 40);
    EXPECT_FALSE(takesClick(model.row(1), CourseButton::Ppt)); // a running download takes no second click
    EXPECT_TRUE(takesClick(model.row(1), CourseButton::Down));
    EXPECT_FALSE(takesClick(model.row(0), CourseButton::Play)); // a chapter row
    EXPECT_EQ(model.row(1).state.down.progress, -1);
    // Finishing with 0 clears the progress and marks the courseware finished.
    model.downloadFinished(QStringLiteral("ppt5"), 0);
    EXPECT_EQ(model.row(1).state.ppt.progress, -1);
    EXPECT_TRUE(model.row(1).state.ppt.finished);
    EXPECT_EQ(model.row(1).state.ppt.tip, QStringLiteral("打开课件"));

    model.downloadProgress(QStringLiteral("lve5"), 10);
    // A failure after progress, followed by a finish with -1, leaves the replay unfinished with
    // the failure text, and its button stays enabled.
    model.downloadFailed(QStringLiteral("lve5"), QStringLiteral("磁盘已满"));
    model.downloadFinished(QStringLiteral("lve5"), -1);
    EXPECT_EQ(model.row(1).state.down.progress, -1);
    EXPECT_FALSE(model.row(1).state.down.finished);
    EXPECT_EQ(model.row(1).state.down.failure, QStringLiteral("磁盘已满"));
    EXPECT_TRUE(model.row(1).state.down.enabled); // a click tries again

    // None of these keys matches a row: a bare prefix, a short key, an unknown id and an unknown
    // prefix; the courseware progress stays -1.
    for (const char *ignored : {"ppt", "pp", "ppt6", "xyz5"})
        model.downloadProgress(QString::fromLatin1(ignored), 50);
    EXPECT_EQ(model.row(1).state.ppt.progress, -1);

    // a pressed download button rests for a moment, then takes clicks again
    model.holdOff(1, CourseButton::Down);
    EXPECT_FALSE(takesClick(model.row(1), CourseButton::Down));
    // Waits up to five seconds, running the event loop, for the rest to end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return takesClick(model.row(1), CourseButton::Down); }, 5000));

    // only the very first chapter row the model ever holds sits flush
    EXPECT_TRUE(model.row(0).flush);
    model.setRows(buildCourseRows(*cc, false, nothingOnDisk).rows);
    EXPECT_FALSE(model.row(0).flush);
}

TEST(CourseCountdownTimer, opensOnTheFirstTickAfterTheSecondsHavePassed)
{
    app();
    // The fake clock starts at 1000 and moves only when the test moves it.
    std::int64_t now = 1000;
    CourseCountdown countdown;
    countdown.setClock([&now] { return now; });
    std::vector<int> due;
    QObject::connect(&countdown, &CourseCountdown::due, [&due](int row) { due.push_back(row); });
    // Row 3 falls due more than 1800 seconds on, so at 2801 at the earliest; row 5, at -20
    // seconds, is due at once.
    countdown.add(3, 1800);
    countdown.add(5, -20);
    countdown.start();
    EXPECT_TRUE(countdown.running());
    countdown.tick();
    EXPECT_EQ(due, std::vector<int>({5})); // already open
    now += 1800;
    // At exactly 1800 seconds later, time 2800, row 3 is not yet due; one more second makes the
    // next tick emit it.
    countdown.tick();
    EXPECT_EQ(due.size(), 1u);
    now += 1;
    countdown.tick();
    EXPECT_EQ(due, std::vector<int>({5, 3}));
    // With no entries left, the countdown stops itself.
    EXPECT_FALSE(countdown.running());

    countdown.add(1, 10);
    countdown.start();
    countdown.clear(); // a discarded list drops its entries and stops
    EXPECT_FALSE(countdown.running());
    EXPECT_EQ(countdown.size(), 0u);
}

TEST(HomeworkPages, practicePagesWithNullPlaceholders)
{
    HomeWorkParam h;
    h.skuId = 3;
    h.chapterId = 7;
    h.chapterName = "第一章";
    h.testPaperId = "TP1";
    h.classId = 101;
    h.cs = "cs1";
    h.courseName = "a b";
    h.courseId = 101001;
    // The chapter name is UTF-8 percent-encoded, and the space in the course name becomes '+'.
    EXPECT_EQ(practicePage("http://tk/", h),
              "http://tk/practice/3?subId=7&subName=%E7%AC%AC%E4%B8%80%E7%AB%A0&examId=TP1&type=1&foreignId=101&cs=cs1"
              "&foreignName=a+b");
    const std::string ai = aiPracticePage("http://tk/", h);
    // Missing exam points and a missing attend-class id appear as null, and the default parameter
    // gives aiStatus=2.
    EXPECT_NE(ai.find("&examId=null&type=18&"), std::string::npos) << ai;
    EXPECT_NE(ai.find("&appType=997&aiStatus=2&pointOfAl=null&"), std::string::npos) << ai;
    EXPECT_NE(ai.find("&attendClassId=null&courseId=101001&"), std::string::npos) << ai;
    h.examPoints = "P1";
    h.aiStatus = 1;
    h.attendClassId = 8;
    // Once set, the exam points fill both examId and pointOfAl, and aiStatus and attendClassId are
    // copied as given.
    const std::string ai2 = aiPracticePage("http://tk/", h);
    EXPECT_NE(ai2.find("&examId=P1&"), std::string::npos) << ai2;
    EXPECT_NE(ai2.find("&aiStatus=1&pointOfAl=P1&"), std::string::npos) << ai2;
    EXPECT_NE(ai2.find("&attendClassId=8&"), std::string::npos) << ai2;
}

TEST(AuditTexts, rowsAndPrices)
{
    // A classId given as text is read as a number; the first class has not begun and the second
    // has.
    const auto audits = readAuditClasses(R"({"success":200,"result":{"auditClasses":[
        {"classId":"201","classNo":"A02","chapterOrder":3,"classOrder":5,"beginClass":false,"classBeginTime":"t"},
        {"classId":202,"chapterOrder":1,"classOrder":2,"beginClass":true,"classBeginTime":"2026-01-01 10:00:00"}]}})");
    ASSERT_TRUE(audits);
    ASSERT_EQ(audits->size(), 2u);
    EXPECT_EQ((*audits)[0].classId, 201);
    // The progress text is built from chapterOrder and classOrder, 3 and 5 here.
    EXPECT_EQ(auditProgressText((*audits)[0]), QStringLiteral("第3章5节"));
    // A class not yet begun shows a fixed status text, while a begun one shows its classBeginTime.
    EXPECT_EQ(auditTimeText((*audits)[0]), QStringLiteral("已结课"));
    EXPECT_EQ(auditTimeText((*audits)[1]), QStringLiteral("2026-01-01 10:00:00"));
    // An empty audit list and a failed upgrade reply both give no value.
    EXPECT_FALSE(readAuditClasses(R"({"success":200,"result":{"auditClasses":[]}})"));
    EXPECT_FALSE(readClassUpgrades(R"({"success":500,"result":{"classUpgradeList":[{"classTitle":"x"}]}})"));

    EXPECT_EQ(priceText(1299), QStringLiteral("1299 元"));
    EXPECT_EQ(priceText(99.5), QStringLiteral("99.5 元"));
    // Prices print with six significant digits, so 1234567 becomes 1.23457e+06.
    EXPECT_EQ(priceText(1234567), QStringLiteral("1.23457e+06 元"));
}
