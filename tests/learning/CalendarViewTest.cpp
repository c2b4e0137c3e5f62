// The schedule calendar against the devserver: the month with its dots and hover titles, the navigation, an
// empty month, the day pop-up with the class view's buttons and its actions, a late day reply, the export.
#include "download/CDbManager.h"
#include "download/CDownManager.h"
#include "download/DownloadFolder.h"
#include "download/DownloadNotifier.h"
#include "learning/calendar/CDataCourseWnd.h"
#include "learning/calendar/CMyDateUI.h"
#include "learning/calendar/CalendarGrid.h"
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
        QDir(Paths::home()).removeRecursively();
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
};

QTEST_MAIN(CalendarViewTest)
#include "CalendarViewTest.moc"
