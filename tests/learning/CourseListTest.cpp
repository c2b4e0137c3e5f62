// The course list against the devserver: the list and its panels, the countdown, every course action through
// the page opener and the download manager, the audit list and the audit and upgrade windows.
#include "download/CDbManager.h"
#include "download/CDownManager.h"
#include "download/DownloadFolder.h"
#include "download/DownloadNotifier.h"
#include "learning/audit/CAuditClassWnd.h"
#include "learning/audit/CClassUpdateWnd.h"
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
#include "tests/support/MessageBoxAnswer.h"
#include "tests/support/ClientHome.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace kelo;

namespace {

// Ticket placed in the test user; the live-room test looks for it in the URL of the opened
// classroom.
constexpr char kTicket[] = "TK-course-list";

} // namespace

// Qt Test fixture with one devserver for the whole run, started in initTestCase. init and cleanup
// give each test function a new, shown CCourseListUI and then drop it. Page openings and added
// downloads are captured in members rather than read off the screen, and the view's clock is
// replaced by m_now.
class CourseListTest : public QObject
{
    Q_OBJECT
    testing::DevServerProcess m_server {{"--no-broker"}};
    // Installed as the session's opener in initTestCase, so it records the pages that course
    // actions ask to open; init clears it so each test's counts start at zero.
    testing::FakeOpener m_opener;
    // Rebuilt in init and reset in cleanup, so the panels, lists and countdowns of one test never
    // reach the next.
    std::unique_ptr<CCourseListUI> m_view;
    // Seconds that the view's clock reports. It lives on the test object, so it keeps growing
    // across test functions; tests move it forward to make countdowns fall due without waiting.
    std::int64_t m_now = 1'000'000;
    // Every task the download notifier announced through downAddTask, collected by the connection
    // made once in initTestCase; tests clear it before the clicks they count.
    std::vector<DownTaskRecord> m_added;

    // A fresh client on each call, used to post or remove faults and to read the requests the
    // devserver logged.
    testing::AdminClient admin() { return testing::AdminClient(m_server); }

    // Loads a class and waits for its list (or panel).
    void load(int classId)
    {
        // The spy is made before the call so an emission during the call is not missed. The wait
        // ends only when the last loadingChanged carried false, so an emission of true alone does
        // not end it; fifteen seconds is the limit.
        QSignalSpy loaded(m_view.get(), &CCourseListUI::loadingChanged);
        // The second argument is 5000 plus the class id, e.g. 5101 for class 101, the same pairing
        // as in the explicit loads further down.
        m_view->loadClassCourse(classId, 5000 + classId);
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && !loaded.last().at(0).toBool(), 15000);
    }

    // Scans every row and skips chapter rows by their kind; returns -1 when the course is not
    // listed.
    int rowOf(const CourseListModel &model, int courseId)
    {
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.row(r).kind == CourseRow::Kind::Course && model.row(r).course.courseId == courseId)
                return r;
        return -1;
    }

    // A click on a painted button of a row, as the user makes it.
    void click(bool audit, int row, CourseListModel::Button button)
    {
        // audit picks the audit list's view instead of the class's own list.
        QListView *view = m_view->listView(audit);
        // Scrolling first puts the row inside the viewport; without it, the visualRect of a row
        // below the fold lies outside the viewport and the click lands on nothing.
        view->scrollTo(view->model()->index(row, 0));
        // The delegate's buttonRect gives the button's area within the row's rectangle, so the
        // click hits the spot where the button is painted; its center is clicked with no
        // modifiers.
        const QRect rect = CourseRowDelegate::buttonRect(view->visualRect(view->model()->index(row, 0)), button);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Looks the widget up by object name and checks its visibility relative to the view, which
    // does not depend on the state of the top-level window.
    bool visible(const char *name) { return m_view->find(QString::fromLatin1(name))->isVisibleTo(m_view.get()); }

    // Each recorded URL is fully encoded and then percent-decoded, so tests can match readable
    // query text such as "?cs=...&sku=3" and course names however the URL was built.
    std::vector<QString> openedPages()
    {
        std::vector<QString> out;
        for (const QUrl &url : m_opener.urls)
            out.push_back(QUrl::fromPercentEncoding(url.toString(QUrl::FullyEncoded).toUtf8()));
        return out;
    }

    // Returns the first recorded task with that uid, or nullptr; the pointer points into m_added
    // and is read before the list changes again.
    const DownTaskRecord *added(const std::string &uid)
    {
        for (const DownTaskRecord &r : m_added)
            if (r.uid == uid)
                return &r;
        return nullptr;
    }

private slots:
    // Runs once before all tests. The server must start, or the run stops with its error text. The
    // deploy settings then come from the server's own file, and the test user's service domains
    // all point at paths under the server's base URL, so list, download, report and page requests
    // go to the devserver.
    void initTestCase()
    {
        ui::skin::install(*qApp);
        kelo::testing::emptyTestHome();
        QVERIFY2(m_server.start(), m_server.error().c_str());
        DeploySettings::setCurrent(DeploySettings::fromFile(QString::fromStdString(m_server.deployFile())));
        const std::string base = m_server.baseUrl();
        UserModel user;
        user.userId = "10001";
        user.ticket = kTicket;
        user.ssoDomain = base + "sso/";
        user.tkDomainPath = base + "tk/";
        user.ucDomainPath = base + "uc/";
        user.tongjiDomainPath = base + "track";
        user.aiRoutingDomain = base + "ai";
        user.GrVideoDomainPath = base + "replay/";
        CUserManager::instance().setUser(user);
        // Pages the view opens through the session are recorded in m_opener instead of being
        // shown.
        CSessionManager::instance().setOpener(&m_opener);
        CDbManager::instance().SetUserId(user.userId);
        CDownManager::instance().SetUser(user);
        // Download tests need a usable folder; an empty path from CheckDownloadPath(true) fails
        // the setup here instead of each download later.
        QVERIFY(!DownloadFolder::CheckDownloadPath(true).empty());
        DownloadNotifier *n = CDownManager::instance().notifier();
        // Connected once, with the test object as context, so the connection outlives every view
        // and keeps filling m_added for all tests.
        connect(n, &DownloadNotifier::downAddTask, this, [this](const DownTaskRecord &r) { m_added.push_back(r); });
    }

    void cleanupTestCase()
    {
        // The download manager is shut down before the application ends, and the opener pointer is
        // cleared because m_opener dies with the test object.
        CDownManager::instance().Shutdown();
        CSessionManager::instance().setOpener(nullptr);
    }

    void init()
    {
        m_view = std::make_unique<CCourseListUI>();
        // The view asks this lambda for the time, so its countdowns follow m_now and not the
        // system clock.
        m_view->setClock([this] { return m_now; });
        // A fixed size keeps row rectangles and the scroll range the same in every run, which the
        // clicks and the scroll-position check depend on.
        m_view->resize(760, 600);
        // Shown so that widgets get real visibility and geometry; isVisibleTo and mouse clicks on
        // the viewport need both.
        m_view->show();
        // the class window's forwarding of the download events
        DownloadNotifier *n = CDownManager::instance().notifier();
        // These four connections stand in for the class window's forwarding; with the view as
        // context, they end when cleanup resets the view.
        connect(n, &DownloadNotifier::downProgress, m_view.get(), &CCourseListUI::onDownProgress);
        connect(n, &DownloadNotifier::downFinished, m_view.get(), &CCourseListUI::onDownFinished);
        connect(n, &DownloadNotifier::downFailed, m_view.get(), &CCourseListUI::onDownFailed);
        connect(n, &DownloadNotifier::downRefused, m_view.get(), &CCourseListUI::onDownRefused);
        // Only urls and starts are cleared here; the tests that count m_added clear it themselves.
        m_opener.urls.clear();
        m_opener.starts.clear();
    }

    void cleanup()
    {
        // The view goes first; then any fault posted by a test is removed so that it cannot delay
        // the next test's requests.
        m_view.reset();
        admin().remove("/__admin/fault");
    }

    void theListShowsChaptersCoursesAndTheLiveCourse()
    {
        load(101);
        const CourseListModel &model = m_view->courses();
        QCOMPARE(model.rowCount(), 20); // three chapters, seventeen courses
        QVERIFY(m_view->isLoaded());
        // After loading, the view makes the live, usable course its current row.
        const int live = rowOf(model, 101007);
        QCOMPARE(m_view->listView(false)->currentIndex().row(), live);
        QVERIFY(model.row(live).state.live);
        // A live course that is not usable is shown as an upgrade row and is not counted as live.
        QVERIFY(model.row(rowOf(model, 101008)).state.upgrade); // live but not usable
        QVERIFY(!model.row(rowOf(model, 101008)).state.live);
        QVERIFY(visible("ver_class_true") && visible("list_course") && !visible("list_audit_course"));
        QVERIFY(visible("btn_audit_class") && !visible("btn_back_class"));
        // The own list's countdown runs because at least one course still waits for its entry
        // time.
        QVERIFY(m_view->countdown(false).running());

        // the online textbook needs the class's token and sku
        m_view->find<QPushButton>("opn_class_learn")->click();
        // load() passes no class token or sku, so the textbook button opens nothing.
        QVERIFY(m_opener.urls.empty());
        QSignalSpy loaded(m_view.get(), &CCourseListUI::coursesShown);
        // Loading by CourseListClass passes the token and sku 3; the wait is on coursesShown,
        // spied before the call.
        m_view->loadClassCourse(CourseListClass {101, 5101, QStringLiteral("cs101x7f"), 3});
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 15000);
        m_view->find<QPushButton>("opn_class_learn")->click();
        QCOMPARE(m_opener.urls.size(), size_t(1));
        // Both the token and the sku appear in the query of the single opened page.
        QVERIFY2(openedPages()[0].contains("uc/userLiveCourse?cs=cs101x7f&sku=3&nav=1#/teaching"),
                 qPrintable(openedPages()[0]));
    }

    // Each row gives the class, the one panel expected, the picture expected in con_class_err
    // (empty: not checked) and a text that the info button's page must contain (empty: not
    // clicked). The rows follow the precedence that choosePanel shows in the model test.
    void eachClassStateShowsExactlyOnePanel_data()
    {
        QTest::addColumn<int>("classId");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("action");
        QTest::newRow("expired") << 102 << "ver_class_false" << "Class_ClassUI_VipStop.png" << "";
        QTest::newRow("suspended") << 103 << "ver_class_info" << "" << "allcourse/class/allCourse";
        QTest::newRow("dropped out") << 104 << "ver_class_false" << "Class_ClassUI_Drop.png" << "";
        QTest::newRow("instalment overdue") << 105 << "ver_class_info" << "" << "/web/pay/class/105";
        QTest::newRow("instalment 301") << 106 << "ver_class_false" << "Class_ClassUI_Fq301.png" << "";
        QTest::newRow("instalment 302") << 107 << "ver_class_false" << "Class_ClassUI_Fq302.png" << "";
        QTest::newRow("instalment 303") << 108 << "ver_class_true" << "" << "";
    }

    void eachClassStateShowsExactlyOnePanel()
    {
        QFETCH(int, classId);
        QFETCH(QString, panel);
        QFETCH(QString, picture);
        QFETCH(QString, action);
        // Loading class 101 first puts up the course panel, so each row also proves that the next
        // class's load hides the previous panels.
        load(101); // the panels of the previous class go
        // Made after the first load, so only the classInstalment of the class under test is
        // counted.
        QSignalSpy instalment(m_view.get(), &CCourseListUI::classInstalment);
        load(classId);
        // Exactly one of the four panels is visible, the expected one; no row expects
        // ver_class_fenqi, so it must stay hidden.
        for (const char *name : {"ver_class_true", "ver_class_false", "ver_class_fenqi", "ver_class_info"})
            QCOMPARE(visible(name), panel == QLatin1String(name));
        // The expected picture is taken at the view's device pixel ratio, so the images also
        // compare equal on high-density screens.
        if (!picture.isEmpty())
            QCOMPARE(m_view->find<QLabel>("con_class_err")->pixmap().toImage(),
                     ui::skin::pixmap(picture, m_view->devicePixelRatioF()).toImage());
        if (!action.isEmpty()) {
            m_view->find<QPushButton>("btn_info_action")->click();
            QCOMPARE(m_opener.urls.size(), size_t(1));
            QVERIFY2(openedPages()[0].contains(action), qPrintable(openedPages()[0]));
        }
        if (panel == QLatin1String("ver_class_true")) {
            // Class 108 is the only row with the course panel, and it reports its instalment index
            // 303 once; every other class reports none.
            QCOMPARE(instalment.size(), 1);
            QCOMPARE(instalment[0][0].toInt(), 303);
            // an unusable course of an instalment class sends the student to pay instead of upgrading
            const int locked = rowOf(m_view->courses(), 108002);
            QVERIFY(locked >= 0);
            QSignalSpy pay(m_view.get(), &CCourseListUI::fenqiPay);
            // The click goes through the painted Upgrade button; exactly one fenqiPay follows,
            // with a URL ending in the class's pay path.
            click(false, locked, CourseListModel::Button::Upgrade);
            QCOMPARE(pay.size(), 1);
            QVERIFY(pay[0][0].toString().endsWith("/web/pay/class/108"));
        } else {
            QCOMPARE(instalment.size(), 0);
        }
    }

    void theCountdownOpensTheClassroomAtItsEntryTime()
    {
        load(101);
        const CourseListModel &model = m_view->courses();
        const int soon = rowOf(model, 101009); // starts in 5 minutes, the classroom opens 1 minute before
        const int later = rowOf(model, 101010); // starts in 20 minutes
        // Before the entry time, the play button is disabled with its waiting tip and the row is
        // not live.
        QVERIFY(!model.row(soon).state.play.enabled);
        QCOMPARE(model.row(soon).state.play.tip, QStringLiteral("还没到上课时间呢"));
        QVERIFY(!model.row(soon).state.live);
        m_now += 6 * 60; // past the opening of the first, before the second
        // Worked example: 101009 starts 300 seconds ahead and opens one minute early, so it opens
        // at 240 seconds; after 360 seconds it is open. The check is polled because the view reads
        // m_now only on the next tick of its countdown.
        QTRY_VERIFY_WITH_TIMEOUT(model.row(soon).state.play.enabled, 5000);
        QCOMPARE(model.row(soon).state.play.tip, QStringLiteral("进入教室"));
        QVERIFY(model.row(soon).state.live);
        QVERIFY(!model.row(later).state.play.enabled);
        // The countdown keeps running for 101010, which still waits.
        QVERIFY(m_view->countdown(false).running());
        // the opened classroom goes to the live page with the ticket
        click(false, soon, CourseListModel::Button::Play);
        // Exactly one page opens: the live room of that course, with the user's ticket in its URL.
        QCOMPARE(m_opener.urls.size(), size_t(1));
        QVERIFY(openedPages()[0].contains("/live/room/101009"));
        QVERIFY(openedPages()[0].contains(kTicket));
    }

    void eachReplayTypeEndsInItsDownload()
    {
        load(101);
        const CourseListModel &model = m_view->courses();
        // Cleared so that tasks from earlier tests cannot satisfy the waits below.
        m_added.clear();
        click(false, rowOf(model, 101001), CourseListModel::Button::Down); // a replay file
        click(false, rowOf(model, 101002), CourseListModel::Button::Down); // asked for on demand
        click(false, rowOf(model, 101003), CourseListModel::Button::Down); // the replay engine
        // Waits for all three tasks. The on-demand replay becomes a task only after its URL is
        // fetched, through the single getCcLiveDownUrl request checked further down.
        QTRY_VERIFY_WITH_TIMEOUT(added("lve101001") && added("lve101002") && added("lve101003"), 15000);
        const DownTaskRecord *plain = added("lve101001");
        // Provider 1 is used for the plain file and for the fetched one, and 2 for the replay
        // engine, whose task also carries its liveDownId.
        QCOMPARE(plain->videoProvider, 1);
        QVERIFY(QString::fromStdString(plain->fileUrl).endsWith("replay-small.mp4"));
        QVERIFY(QString::fromStdString(plain->fileName).endsWith(QStringLiteral("--回放.mp4")));
        const DownTaskRecord *asked = added("lve101002");
        QCOMPARE(asked->videoProvider, 1);
        QVERIFY(QString::fromStdString(asked->fileUrl).endsWith("/files/replay.ccr"));
        // The fetched task's name is the course name plus the replay suffix, with the extension
        // taken from the fetched URL.
        QCOMPARE(QString::fromStdString(asked->fileName), QStringLiteral("1.2 会计信息质量要求--回放.ccr"));
        const DownTaskRecord *engine = added("lve101003");
        QCOMPARE(engine->videoProvider, 2);
        QCOMPARE(engine->liveDownId, std::string("gr101003"));
        QVERIFY(QString::fromStdString(engine->fileName).endsWith(QStringLiteral("--回放.gr")));
        QCOMPARE(admin().requests("/NPcClient/course/getCcLiveDownUrl").size(), 1u);
        // the reports: two video pairs for the file and the engine, the courseware pair for the one asked for
        QTRY_COMPARE_WITH_TIMEOUT(admin().requests("/track/trackClassCourseVideoDownload/add").size(), 4u, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(admin().requests("/track/trackClassCoursePptDownload/add").size(), 2u, 10000);

        // a finished course's play button goes to the replay page while its replay is not on disk
        click(false, rowOf(model, 101004), CourseListModel::Button::Play);
        QVERIFY(!m_opener.urls.empty());
        QVERIFY(openedPages().back().contains("/live/replay/101004"));
        // The three tasks are deleted so that later tests do not find them.
        for (const char *key : {"lve101001", "lve101002", "lve101003"})
            CDownManager::instance().DeleteDownTask(QString::fromLatin1(key));
    }

    void aCoursewareDownloadUpdatesItsRowThenOpensTheFile()
    {
        load(101);
        const CourseListModel &model = m_view->courses();
        // a file the download manager refuses (too small to be a file): the row says why and takes a retry
        const int refused = rowOf(model, 101006);
        click(false, refused, CourseListModel::Button::Ppt);
        // The refusal reaches the row through the notifier events connected in init, and the row
        // keeps the reason as its failure text.
        QTRY_VERIFY_WITH_TIMEOUT(!model.row(refused).state.ppt.failure.isEmpty(), 20000);
        QVERIFY(!model.row(refused).state.ppt.finished);
        // Polled, because a pressed button rests before it takes clicks again, as holdOff shows in
        // the model test.
        QTRY_VERIFY(takesClick(model.row(refused), CourseListModel::Button::Ppt)); // a retry

        const int row = rowOf(model, 101001);
        QVERIFY(!model.row(row).state.ppt.finished);
        click(false, row, CourseListModel::Button::Ppt);
        const int scroll = 40;
        // The list is scrolled after the click, so the progress and finish updates must change the
        // row in place and leave this position alone.
        m_view->listView(false)->verticalScrollBar()->setValue(scroll);
        QTRY_VERIFY_WITH_TIMEOUT(model.row(row).state.ppt.finished, 20000);
        QCOMPARE(model.row(row).state.ppt.tip, QStringLiteral("打开课件"));
        // A progress of -1 marks that no download is running on the row.
        QCOMPARE(model.row(row).state.ppt.progress, -1);
        QCOMPARE(m_view->listView(false)->verticalScrollBar()->value(), scroll); // the list stays where it was
        // the rule service hears of the finished courseware
        QTRY_COMPARE_WITH_TIMEOUT(admin().requests("/ai/rule/api/downloadCourseware/000000001").size(), 1u, 10000);

        m_opener.urls.clear();
        QTRY_VERIFY(takesClick(model.row(row), CourseListModel::Button::Ppt)); // past the pressed button's rest
        click(false, row, CourseListModel::Button::Ppt);
        QCOMPARE(m_opener.urls.size(), size_t(1));
        // The finished courseware opens as a local file. Its name is the course name with the
        // courseware suffix and the URL's extension, and its size is 48 KiB, i.e. 49152 bytes.
        QVERIFY(m_opener.urls[0].isLocalFile());
        QCOMPARE(QFileInfo(m_opener.urls[0].toLocalFile()).fileName(), QStringLiteral("1.1会计概述与基本假设--课件.pptx"));
        QCOMPARE(QFileInfo(m_opener.urls[0].toLocalFile()).size(), 48 * 1024);

        // a new list of the class shows the file on disk at once
        load(101);
        // The rebuilt rows ask the disk, so the row is finished without any download event; the
        // row number is unchanged because the class list is the same.
        QVERIFY(m_view->courses().row(row).state.ppt.finished);
    }

    void eachHomeworkEndsInItsPageOrWindow()
    {
        load(101);
        const CourseListModel &model = m_view->courses();
        QSignalSpy window(m_view.get(), &CCourseListUI::homeworkWindow);
        QSignalSpy message(m_view.get(), &CCourseListUI::homeworkMessage);
        // a course still live whose homework waits for its end
        click(false, rowOf(model, 101007), CourseListModel::Button::Homework);
        // The homework of the still-live course yields a message and opens no page.
        QTRY_COMPARE_WITH_TIMEOUT(message.size(), 1, 15000);
        QCOMPARE(message[0][0].toString(), QStringLiteral("课程结束后才能做作业"));
        // a plain homework: the practice page with the ticket
        click(false, rowOf(model, 101001), CourseListModel::Button::Homework);
        QCOMPARE(m_opener.urls.size(), size_t(1));
        // A plain homework opens the practice page with its subject and exam id, and type 1.
        QVERIFY2(openedPages()[0].contains("tk/practice/1?subId=10101&subName=") && openedPages()[0].contains("examId=TP1010&type=1"),
                 qPrintable(openedPages()[0]));
        // an AI homework not yet done: the AI practice page, "null" for the missing exam points
        click(false, rowOf(model, 101002), CourseListModel::Button::Homework);
        // Waited for, unlike the practice page checked right after its click; type 18 marks the AI
        // practice, and absent values appear as null.
        QTRY_COMPARE_WITH_TIMEOUT(m_opener.urls.size(), size_t(2), 15000);
        QVERIFY2(openedPages()[1].contains("examId=null&type=18") && openedPages()[1].contains("pointOfAl=null"),
                 qPrintable(openedPages()[1]));
        // a homework done: the homework window with its title
        click(false, rowOf(model, 101003), CourseListModel::Button::Homework);
        // The finished homework emits homeworkWindow with the HomeWorkParam first and the title
        // second; the message count stays at one, so none of the later clicks produced a message.
        QCOMPARE(window.size(), 1);
        QCOMPARE(window[0][1].toString(), QStringLiteral("直播课作业解析"));
        QCOMPARE(window[0][0].value<HomeWorkParam>().courseId, 101003);
        QCOMPARE(message.size(), 1);
    }

    void theAuditListHasItsOwnCountdownAndBackRestoresTheCourses()
    {
        load(101);
        QVERIFY(m_view->countdown(false).running());
        // The own countdown's size is kept, to show that loading the audit class leaves it alone.
        const size_t ownEntries = m_view->countdown(false).size();
        QSignalSpy shown(m_view.get(), &CCourseListUI::coursesShown);
        m_view->loadAuditClass(201);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 15000);
        // coursesShown carries true for the audit list.
        QCOMPARE(shown[0][0].toBool(), true);
        QVERIFY(visible("list_audit_course") && !visible("list_course"));
        QVERIFY(!visible("btn_audit_class") && visible("btn_back_class"));
        const CourseListModel &audit = m_view->auditCourses();
        QCOMPARE(audit.rowCount(), 4);
        // The audit list also selects its live course.
        QCOMPARE(m_view->listView(true)->currentIndex().row(), rowOf(audit, 201002));
        QVERIFY(m_view->countdown(true).running());
        // The audit list keeps a countdown of its own, with one waiting entry.
        QCOMPARE(m_view->countdown(true).size(), size_t(1));
        QCOMPARE(m_view->countdown(false).size(), ownEntries);
        QCOMPARE(m_view->courses().rowCount(), 20); // the class's list stays behind
        // Audit rows carry a download key and the audit flag in their courseware parameters.
        QVERIFY(!audit.row(rowOf(audit, 201001)).state.ppt.param.key.isEmpty());
        QVERIFY(audit.row(rowOf(audit, 201001)).state.ppt.param.audit);

        m_view->find<QPushButton>("btn_back_class")->click();
        // Going back clears the audit class id, swaps the lists and buttons back, and empties the
        // audit model and its countdown, which stops; the own list's countdown keeps running.
        QCOMPARE(m_view->auditClassId(), 0);
        QVERIFY(!visible("list_audit_course") && visible("list_course"));
        QVERIFY(visible("btn_audit_class") && !visible("btn_back_class"));
        QCOMPARE(audit.rowCount(), 0);
        QVERIFY(!m_view->countdown(true).running());
        QCOMPARE(m_view->countdown(true).size(), size_t(0));
        QVERIFY(m_view->countdown(false).running());
    }

    void aLateReplyForAnotherClassChangesNothing()
    {
        // The fault delays the next courseList reply by 1500 ms, once, so the two replies below
        // can arrive out of order.
        Json::Value fault;
        fault["path"] = "/NPcClient/course/courseList";
        fault["delayMs"] = 1500;
        fault["times"] = 1;
        admin().post("/__admin/fault", fault);
        QSignalSpy stale(m_view.get(), &CCourseListUI::staleReplyDropped);
        QSignalSpy shown(m_view.get(), &CCourseListUI::coursesShown);
        m_view->loadClassCourse(101, 5101); // its reply is held back
        m_view->loadClassCourse(109, 5109);
        // whichever reply the service holds back, only the class asked for last is shown
        QTRY_VERIFY_WITH_TIMEOUT(stale.size() == 1 && shown.size() == 1, 15000);
        // Class 109 gives five rows; row 1 is its first course, after the chapter row.
        QCOMPARE(m_view->courses().rowCount(), 5);
        QCOMPARE(m_view->courses().row(1).course.classId, 109);
    }

    void theAuditWindowListsClassesAndChoosesOne()
    {
        CAuditClassWnd window(101);
        window.showWindow();
        auto *list = window.find<QListWidget>("list_audit");
        // The window fills its list from the service; class 101 has three audit classes.
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 3, 15000);
        QWidget *first = list->itemWidget(list->item(0));
        QCOMPARE(first->findChild<QLabel *>("lab_audit_chapter")->text(), QStringLiteral("第3章5节"));
        QWidget *second = list->itemWidget(list->item(1));
        QCOMPARE(second->findChild<QLabel *>("lab_audit_time")->text(), QStringLiteral("已结课"));
        window.find<QPushButton>("btn_audit")->click(); // nothing chosen: nothing happens
        QVERIFY(window.isVisible());
        list->setCurrentRow(2);
        window.find<QPushButton>("btn_audit")->click();
        // After a choice, the window ends with result 1 and reports class 203, the third item.
        QCOMPARE(window.result(), 1);
        QCOMPARE(window.chosenClass(), 203);

        CAuditClassWnd empty(109); // no audit classes
        empty.showWindow();
        // Polled, because the empty-state panel shows only once the reply is read.
        QTRY_VERIFY_WITH_TIMEOUT(empty.find("ver_no_class")->isVisibleTo(&empty), 15000);
        QVERIFY(!empty.find("ver_has_class")->isVisibleTo(&empty));
    }

    void theUpgradeWindowShowsPricesAndOpensThePayPage()
    {
        CClassUpdateWnd window(101);
        window.showWindow();
        auto *price = window.find<QLabel>("lab_pirce");
        // The first price is shown once the upgrade list arrives, before any option is clicked.
        QTRY_COMPARE_WITH_TIMEOUT(price->text(), QStringLiteral("1299 元"), 15000);
        const auto options = window.findChildren<QRadioButton *>("op_classupgrade");
        QCOMPARE(options.size(), 2);
        options[1]->click();
        // Choosing the second option changes the price text at once, without a new request.
        QCOMPARE(price->text(), QStringLiteral("99.5 元"));
        window.find<QPushButton>("btn_upgrade")->click();
        QCOMPARE(m_opener.urls.size(), size_t(1));
        // The upgrade button opens exactly one pay page, whose path contains /web/pay/upgrade/1.
        QVERIFY(openedPages()[0].contains("/web/pay/upgrade/1"));
    }

    void aPlannedAuditDownloadSaysSoAndAnInstalmentClassAsksToPay()
    {
        // an audit row whose courseware is already planned says so instead of adding it again
        DownTaskRecord planned;
        // The record carries the key of the audit row's courseware, ppt201001, and an existing
        // empty file at its path; it is saved in the download database before the list loads.
        planned.uid = "ppt201001";
        planned.fileName = "planned.pdf";
        planned.filePath = (QDir(Paths::home()).filePath("planned.pdf")).toStdString();
        QFile file(QString::fromStdString(planned.filePath));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        CDbManager::instance().SaveDownRecord(planned);
        load(101);
        QSignalSpy shown(m_view.get(), &CCourseListUI::coursesShown);
        m_view->loadAuditClass(201);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 15000);
        QString text;
        // The next message box is answered with 1, and its text is captured.
        testing::answerNextMessageBox(1, &text);
        m_added.clear();
        click(true, rowOf(m_view->auditCourses(), 201001), CourseListModel::Button::Ppt);
        QCOMPARE(text, QStringLiteral("已添加到下载计划,请到下载中查看!"));
        // No task was added for the planned courseware.
        QVERIFY(m_added.empty());
        // The record is removed so that later tests can download this courseware again.
        CDbManager::instance().DeleteDownRecord("ppt201001");

        // a class in instalment state 303: the download buttons ask to pay
        load(108);
        QSignalSpy pay(m_view.get(), &CCourseListUI::fenqiPay);
        const int row = rowOf(m_view->courses(), 108001);
        // In a class with instalment index 303, the Ppt button emits fenqiPay with the class's pay
        // page instead of starting a download.
        click(false, row, CourseListModel::Button::Ppt);
        QCOMPARE(pay.size(), 1);
        QVERIFY(pay[0][0].toString().endsWith("/web/pay/class/108"));
    }
};

// Builds the application and runs the private slots: initTestCase, then each test function between
// init and cleanup, then cleanupTestCase; a _data function feeds its test once per row.
QTEST_MAIN(CourseListTest)
#include "CourseListTest.moc"
