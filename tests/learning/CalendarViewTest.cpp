// The schedule calendar against the devserver: the month with its dots and hover titles, the navigation, an
// empty month, the day pop-up with the class view's buttons and its actions, a late day reply, the export; the
// class reminders fed from the same months, and a reminder's click opening the class window on its day.
#include "download/CDbManager.h"
#include "download/CDownManager.h"
#include "download/DownloadFolder.h"
#include "download/DownloadNotifier.h"
#include "download/InstallSettings.h"
#include "learning/CMyClassWnd.h"
#include "learning/calendar/CDataCourseWnd.h"
#include "learning/calendar/CMyDateUI.h"
#include "learning/calendar/CalendarGrid.h"
#include "learning/calendar/ClassReminderFeed.h"
#include "learning/calendar/MonthCourseLoader.h"
#include "learning/course/CCourseListUI.h"
#include "learning/course/CourseRowDelegate.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Paths.h"
#include "platform/ui/Skin.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "tests/devserver/DevServerProcess.h"
#include "tests/service/FakeOpener.h"
#include "tests/support/AdminClient.h"
#include "tests/support/ClientHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelo;

class CalendarViewTest : public QObject
{
    Q_OBJECT
    testing::DevServerProcess m_server {{"--no-broker"}};
    testing::FakeOpener m_opener;
    std::unique_ptr<CCourseListUI> m_actions;
    std::unique_ptr<CMyDateUI> m_calendar;
    std::vector<DownTaskRecord> m_added;

    testing::AdminClient admin() { return testing::AdminClient(m_server); }

    void showMonthAndWait(learning::CalendarMonth month)
    {
        QSignalSpy marks(m_calendar.get(), &CMyDateUI::marksShown);
        m_calendar->showMonth(month);
        QVERIFY(marks.wait(15000));
    }

    // The first day of the shown month with courses of some class on it.
    QDate markedDay(int classId)
    {
        for (const auto &[day, courses] : m_calendar->grid()->marks())
            for (const learning::DayCourseRef &c : courses)
                if (c.classId == classId)
                    return day;
        return {};
    }

    CDataCourseWnd *openAndLoad(const QDate &day)
    {
        CDataCourseWnd *popup = m_calendar->openDay(day, QPoint(300, 300));
        if (!popup || !QTest::qWaitFor([popup] { return !popup->isLoading(); }, 15000))
            return nullptr;
        return popup;
    }

    int rowOf(const CourseListModel &model, int courseId)
    {
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.row(r).course.courseId == courseId)
                return r;
        return -1;
    }

    void failNext(const char *path, int times)
    {
        Json::Value fault;
        fault["path"] = path;
        fault["status"] = 500;
        fault["times"] = times;
        admin().post("/__admin/fault", fault);
    }

    // The course ids a reminder spy heard, in order.
    static std::vector<int> remindedIds(const QSignalSpy &spy)
    {
        std::vector<int> ids;
        for (const QList<QVariant> &call : spy)
            ids.push_back(call.at(0).value<learning::ReminderCourse>().courseId);
        return ids;
    }

    // Refreshes the feed and waits for both months' courses (received or not).
    static void refreshAndWait(ClassReminderFeed &feed)
    {
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (MonthCourseLoader *loader : feed.findChildren<MonthCourseLoader *>())
            spies.push_back(std::make_unique<QSignalSpy>(loader, &MonthCourseLoader::coursesArrived));
        QCOMPARE(spies.size(), size_t(2));
        feed.refresh();
        for (const auto &spy : spies)
            QTRY_VERIFY_WITH_TIMEOUT(!spy->isEmpty(), 15000);
    }

    void click(CDataCourseWnd *popup, int row, CourseListModel::Button button)
    {
        QListView *view = popup->listView();
        view->scrollTo(view->model()->index(row, 0));
        const QRect rect = CourseRowDelegate::buttonRect(view->visualRect(view->model()->index(row, 0)), button);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

private slots:
    void initTestCase()
    {
        ui::skin::install(*qApp);
        kelo::testing::emptyTestHome();
        QVERIFY2(m_server.start(), m_server.error().c_str());
        DeploySettings::setCurrent(DeploySettings::fromFile(QString::fromStdString(m_server.deployFile())));
        UserModel user;
        user.userId = "10001";
        user.ticket = "TK-calendar";
        user.ssoDomain = m_server.baseUrl() + "sso/"; // the page opener's host
        CUserManager::instance().setUser(user);
        CSessionManager::instance().setOpener(&m_opener);
        CDbManager::instance().SetUserId(user.userId);
        CDownManager::instance().SetUser(user);
        QVERIFY(!DownloadFolder::CheckDownloadPath(true).empty());
        connect(CDownManager::instance().notifier(), &DownloadNotifier::downAddTask, this,
                [this](const DownTaskRecord &r) { m_added.push_back(r); });
    }

    void cleanupTestCase()
    {
        CDownManager::instance().Shutdown();
        CSessionManager::instance().setOpener(nullptr);
    }

    void init()
    {
        m_actions = std::make_unique<CCourseListUI>();
        m_calendar = std::make_unique<CMyDateUI>();
        m_calendar->setCourseActions(m_actions.get());
        m_calendar->resize(760, 520);
        m_calendar->show();
        m_opener.urls.clear();
        m_added.clear();
    }

    void cleanup()
    {
        m_calendar.reset();
        m_actions.reset();
        admin().remove("/__admin/fault");
    }

    void theMonthShowsDotsTitlesAndNavigates()
    {
        const QDate today = QDate::currentDate();
        QSignalSpy details(m_calendar.get(), &CMyDateUI::monthCoursesKnown);
        QSignalSpy marks(m_calendar.get(), &CMyDateUI::marksShown);
        m_calendar->InitCurrDate();
        QVERIFY(marks.wait(15000));
        QCOMPARE(m_calendar->month(), learning::CalendarMonth::of(today));
        QCOMPARE(m_calendar->findChild<QLabel *>("lab_class_name")->text(),
                 QStringLiteral("%1年%2月").arg(today.year()).arg(today.month(), 2, 10, QLatin1Char('0')));
        QCOMPARE(m_calendar->grid()->today(), today);
        QVERIFY(!m_calendar->grid()->marks().empty());
        QVERIFY(!m_calendar->findChild<QLabel *>("lab_empty_month")->isVisible());
        // classes whose panel replaces their list have no dots; the instalment class 303 has
        for (const auto &[day, courses] : m_calendar->grid()->marks())
            for (const learning::DayCourseRef &c : courses)
                QVERIFY2(c.classId == 101 || c.classId == 109 || c.classId == 108, qPrintable(QString::number(c.classId)));

        QTRY_VERIFY_WITH_TIMEOUT(!details.isEmpty(), 15000);
        QVERIFY(m_calendar->findChild<QPushButton *>("btn_export")->isEnabled());
        const learning::DayCourse &first = m_calendar->monthCourses().front();
        const QDate firstDay = QDate::fromString(first.course->courseDate, Qt::ISODate);
        QVERIFY(m_calendar->grid()->tooltipOf(firstDay).contains(first.course->courseName));

        // back across the year: January goes to December of the year before, with that month's request
        auto *left = m_calendar->findChild<QPushButton *>("btn_left");
        learning::CalendarMonth expected = m_calendar->month().stepped(-1);
        marks.clear();
        left->click();
        QVERIFY(!left->isEnabled()); // until the reply
        QVERIFY(marks.wait(15000));
        QVERIFY(left->isEnabled());
        QCOMPARE(m_calendar->month(), expected);
        const Json::Value requests = admin().requests("/NPcClient/course/mouthCourseList");
        const std::string query = requests[requests.size() - 1]["query"].asString() + requests[requests.size() - 1]["path"].asString();
        QVERIFY2(query.find("&year=" + std::to_string(expected.year) + "&mouth=" + std::to_string(expected.month))
                     != std::string::npos, query.c_str());
    }

    void anEmptyMonthSaysSo()
    {
        showMonthAndWait(learning::CalendarMonth::of(QDate::currentDate()).stepped(14));
        QVERIFY(m_calendar->grid()->marks().empty());
        QVERIFY(m_calendar->findChild<QLabel *>("lab_empty_month")->isVisible());
        QVERIFY(!m_calendar->findChild<QPushButton *>("btn_export")->isEnabled());
    }

    void theDayPopupShowsTheDaysCoursesWithTheirButtons()
    {
        // the live course of class 101 started 30 minutes ago: its day
        const QDate liveDay = QDateTime::currentDateTime().addSecs(-30 * 60).date();
        showMonthAndWait(learning::CalendarMonth::of(liveDay));
        QVERIFY(m_calendar->grid()->marks().contains(liveDay));
        QPointer<CDataCourseWnd> popup = openAndLoad(liveDay);
        QVERIFY(popup);
        const CourseListModel &rows = popup->courses();
        QVERIFY(rows.rowCount() > 0);
        for (int r = 0; r < rows.rowCount(); ++r)
            QCOMPARE(rows.row(r).course.courseDate, liveDay.toString(Qt::ISODate));
        const int live = rowOf(rows, 101007);
        QVERIFY(live >= 0);
        QCOMPARE(rows.row(live).className, QStringLiteral("2027年中级会计职称 精品班A01"));
        QVERIFY(rows.row(live).state.play.enabled);
        QVERIFY(!rows.row(live).state.live); // no live badge in the pop-up
        const int needsUpgrade = rowOf(rows, 101008); // not usable: the pop-up still has its buttons
        QVERIFY(needsUpgrade >= 0 && rows.row(needsUpgrade).state.hasButtons);
        QVERIFY(popup->height() <= 250);

        // the classroom opens the page and closes the pop-up
        click(popup, live, CourseListModel::Button::Play);
        QCOMPARE(m_opener.urls.size(), size_t(1));
        QVERIFY2(m_opener.urls[0].toString().contains("/live/room/101007"), qPrintable(m_opener.urls[0].toString()));
        QTRY_VERIFY(popup.isNull());

        // the courseware download goes to the download manager and closes the pop-up
        popup = openAndLoad(liveDay);
        click(popup, live, CourseListModel::Button::Ppt);
        QTRY_VERIFY_WITH_TIMEOUT(!m_added.empty(), 15000);
        QCOMPARE(m_added.back().uid, std::string("ppt101007"));
        QTRY_VERIFY(popup.isNull());
        CDownManager::instance().DeleteDownTask("ppt101007");
    }

    // A reminder's click: the calendar turns to the course's month and opens the day once the marks are in.
    void showDayOpensTheDayOfAnotherMonth()
    {
        const QDate day = QDateTime::currentDateTime().addSecs(-30 * 60).date(); // the live course's day
        showMonthAndWait(learning::CalendarMonth::of(day).stepped(-3));
        m_calendar->showDay(day);
        QTRY_VERIFY_WITH_TIMEOUT(m_calendar->dayWindow() && !m_calendar->dayWindow()->isLoading(), 15000);
        QCOMPARE(m_calendar->month(), learning::CalendarMonth::of(day));
        QVERIFY(rowOf(m_calendar->dayWindow()->courses(), 101007) >= 0);
    }

    void losingActivationClosesThePopup()
    {
        const QDate day = QDate::currentDate();
        showMonthAndWait(learning::CalendarMonth::of(day));
        const QDate marked = m_calendar->grid()->marks().begin()->first;
        QPointer<CDataCourseWnd> popup = openAndLoad(marked);
        QVERIFY(popup);
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(popup, &deactivate);
        QTRY_VERIFY(popup.isNull());
    }

    // The keyboard alone: the arrows walk the month to the live course's day, Enter opens it, and in the pop-up
    // Left and Right pick a button of the focused course and Space presses it (the classroom here). A day
    // without courses opens nothing.
    void theKeyboardOpensADayAndPressesACoursesButton()
    {
        const QDate liveDay = QDateTime::currentDateTime().addSecs(-30 * 60).date();
        showMonthAndWait(learning::CalendarMonth::of(liveDay));
        CalendarGrid *grid = m_calendar->grid();
        m_calendar->show();
        QVERIFY(QTest::qWaitForWindowActive(m_calendar.get()));
        grid->setFocus(Qt::TabFocusReason);
        const auto walkTo = [grid](int tile) {
            while (grid->keyTile() / 7 != tile / 7)
                QTest::keyClick(grid, grid->keyTile() < tile ? Qt::Key_Down : Qt::Key_Up);
            while (grid->keyTile() != tile)
                QTest::keyClick(grid, grid->keyTile() < tile ? Qt::Key_Right : Qt::Key_Left);
        };
        int empty = -1;
        for (int tile = 0; tile < int(grid->grid().days.size()) && empty < 0; ++tile)
            if (grid->grid().inMonth(tile) && !grid->marks().contains(grid->grid().days[size_t(tile)]))
                empty = tile;
        QVERIFY(empty >= 0);
        walkTo(empty);
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(!m_calendar->dayWindow());

        walkTo(grid->tileOf(liveDay));
        QTest::keyClick(grid, Qt::Key_Return);
        QPointer<CDataCourseWnd> popup = m_calendar->dayWindow();
        QVERIFY(popup);
        QVERIFY(QTest::qWaitFor([&popup] { return popup && !popup->isLoading(); }, 15000));
        QListView *list = popup->listView();
        QTRY_COMPARE(QApplication::focusWidget(), list);
        const int live = rowOf(popup->courses(), 101007);
        list->setCurrentIndex(list->model()->index(live, 0));
        QTest::keyClick(list, Qt::Key_Right); // to the courseware and back to the classroom
        QTest::keyClick(list, Qt::Key_Left);
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(m_opener.urls.size(), size_t(1));
        QVERIFY2(m_opener.urls[0].toString().contains("/live/room/101007"), qPrintable(m_opener.urls[0].toString()));
        QTRY_VERIFY(popup.isNull());
    }

    // Esc closes the pop-up from wherever its focus is (its list here).
    void escapeClosesThePopup()
    {
        const QDate day = QDate::currentDate();
        showMonthAndWait(learning::CalendarMonth::of(day));
        QPointer<CDataCourseWnd> popup = openAndLoad(m_calendar->grid()->marks().begin()->first);
        QVERIFY(popup);
        auto *list = popup->findChild<QListView *>();
        QVERIFY(list);
        QTest::keyClick(list, Qt::Key_Escape);
        QTRY_VERIFY(popup.isNull());
    }

    // A slow day reply for a pop-up that closed meanwhile never reaches the pop-up opened after it.
    void aLateReplyOfAClosedPopupIsDropped()
    {
        showMonthAndWait(learning::CalendarMonth::of(QDate::currentDate()));
        const auto &marks = m_calendar->grid()->marks();
        QVERIFY(marks.size() >= 2);
        const QDate first = marks.begin()->first;
        const QDate second = std::next(marks.begin())->first;
        Json::Value fault;
        fault["path"] = "/NPcClient/course/dayCourseList";
        fault["delayMs"] = 800; // both replies: the closed pop-up's comes first
        fault["times"] = 0;
        admin().post("/__admin/fault", fault);
        QPointer<CDataCourseWnd> closed = m_calendar->openDay(first, QPoint(100, 100));
        closed->close();
        QTRY_VERIFY(closed.isNull());
        CDataCourseWnd *open = openAndLoad(second);
        QVERIFY(open);
        QCOMPARE(open->courses().rowCount(), int(m_calendar->grid()->marks().at(second).size()));
        for (int r = 0; r < open->courses().rowCount(); ++r)
            QCOMPARE(open->courses().row(r).course.courseDate, second.toString(Qt::ISODate));
    }

    void exportWritesTheMonthsCourses()
    {
        QSignalSpy details(m_calendar.get(), &CMyDateUI::monthCoursesKnown);
        m_calendar->showMonth(learning::CalendarMonth::of(QDate::currentDate()));
        QVERIFY(details.wait(15000));
        QTemporaryDir dir;
        const QString path = dir.filePath("month.ics");
        QVERIFY(m_calendar->exportCalendar(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.startsWith("BEGIN:VCALENDAR\r\n"));
        int events = 0;
        for (const learning::DayCourse &day : m_calendar->monthCourses())
            events += day.course && !day.course->courseStartTime.isEmpty();
        QCOMPARE(int(text.count("BEGIN:VEVENT")), events);
        QVERIFY(!text.contains("ticket"));
        QVERIFY(!m_calendar->exportCalendar(dir.filePath("missing/folder/month.ics")));
    }

    // Class 101 has courses under way, one starting in 5 minutes (101009), one in 20 (101010) and one in three
    // hours (101011); its third chapter starts tomorrow. The feed asks for this month and the next, reminds of
    // each due course once, follows the settings, refreshes on its timer and keeps its courses when a refresh
    // fails.
    void theReminderFeedFollowsTheMonthsAndTheSettings()
    {
        InstallSettings &settings = InstallSettings::instance();
        settings.setClassReminders(true);
        settings.setReminderLeadMinutes(10);
        const QDateTime start = QDateTime::currentDateTime();
        QDateTime now = start;
        const int asked = admin().requests("/NPcClient/course/mouthCourseList").size();
        ClassReminderFeed feed;
        feed.setClock([&now] { return now; });
        QSignalSpy reminded(&feed, &ClassReminderFeed::remind);
        refreshAndWait(feed);
        const Json::Value requests = admin().requests("/NPcClient/course/mouthCourseList");
        QCOMPARE(int(requests.size()), asked + 2);
        const learning::CalendarMonth month = learning::CalendarMonth::of(start.date());
        for (const learning::CalendarMonth m : {month, month.stepped(1)}) {
            const std::string wanted = "&year=" + std::to_string(m.year) + "&mouth=" + std::to_string(m.month);
            bool found = false;
            for (int i = asked; i < int(requests.size()); ++i)
                found = found
                    || (requests[i]["query"].asString() + requests[i]["path"].asString()).find(wanted) != std::string::npos;
            QVERIFY2(found, wanted.c_str());
        }
        std::vector<int> ids = remindedIds(reminded);
        QVERIFY(std::ranges::count(ids, 101009) == 1);
        QVERIFY(std::ranges::count(ids, 101007) == 1); // under way: still reminded
        QVERIFY(std::ranges::count(ids, 101010) == 0);

        // a longer lead time reaches the course in 20 minutes at once; the next refresh reminds nobody twice
        settings.setReminderLeadMinutes(25);
        QCOMPARE(remindedIds(reminded).back(), 101010);
        const qsizetype afterLead = reminded.size();
        refreshAndWait(feed);
        QCOMPARE(reminded.size(), afterLead);

        // switched off, the course in three hours is not reminded when due; switched on again it is
        settings.setClassReminders(false);
        now = start.addSecs(3 * 3600);
        feed.reminders().check();
        QCOMPARE(reminded.size(), afterLead);
        settings.setClassReminders(true);
        QCOMPARE(remindedIds(reminded).back(), 101011);

        // the refresh timer fetches both months again
        const Json::Value::ArrayIndex beforeTimer = admin().requests("/NPcClient/course/mouthCourseList").size();
        feed.setRefreshInterval(50);
        QTRY_VERIFY_WITH_TIMEOUT(admin().requests("/NPcClient/course/mouthCourseList").size() >= beforeTimer + 2,
                                 15000);
        feed.setRefreshInterval(ClassReminderFeed::kRefreshMs);

        // a refresh that fails keeps the courses known: tomorrow's course is still reminded
        const qsizetype beforeFailure = reminded.size();
        failNext("/NPcClient/course/mouthCourseList", 0);
        refreshAndWait(feed);
        admin().remove("/__admin/fault");
        now = start.addSecs(26 * 3600);
        feed.reminders().check();
        QCOMPARE(reminded.size(), beforeFailure + 1);
        QVERIFY(remindedIds(reminded).back() / 1000 == 101);
        settings.setReminderLeadMinutes(learning::ClassReminders::kDefaultLeadMinutes);
    }

    // A reminder's click: the class window, made on first use, shows the schedule on the course's day with
    // its pop-up, even when the calendar's own fetch of the month had failed.
    void aReminderClickOpensTheCoursesDay()
    {
        ClassReminderFeed feed;
        QSignalSpy reminded(&feed, &ClassReminderFeed::remind);
        refreshAndWait(feed);
        const std::vector<int> ids = remindedIds(reminded);
        const auto soon = std::ranges::find(ids, 101009);
        QVERIFY(soon != ids.end());
        const auto course = reminded.at(soon - ids.begin()).at(0).value<learning::ReminderCourse>();

        failNext("/NPcClient/course/mouthCourseList", 1);
        CMyClassWnd window;
        window.showWindow();
        auto *left = window.dateView()->findChild<QPushButton *>("btn_left");
        QTRY_VERIFY_WITH_TIMEOUT(left->isEnabled(), 15000); // the month's fetch came back (failed)
        QVERIFY(window.dateView()->grid()->marks().empty());
        window.SelectTab(CMyClassWnd::Classes);

        window.showCourseDay(course.start.date());
        QCOMPARE(window.currentTab(), int(CMyClassWnd::Schedule));
        QTRY_VERIFY_WITH_TIMEOUT(window.dateView()->dayWindow() && !window.dateView()->dayWindow()->isLoading(), 15000);
        QCOMPARE(window.dateView()->month(), learning::CalendarMonth::of(course.start.date()));
        QVERIFY(rowOf(window.dateView()->dayWindow()->courses(), course.courseId) >= 0);
        window.dateView()->dayWindow()->close();
    }
};

QTEST_MAIN(CalendarViewTest)
#include "CalendarViewTest.moc"
