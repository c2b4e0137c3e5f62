// The class window and its class view against the devserver: each class-list reply and its one panel, the
// tip once per installation, the class menu, a late reply, the tabs, and the download events the window
// handles before its views see them.
#include "controls/Controls.h"
#include "download/CDbManager.h"
#include "download/CDownManager.h"
#include "download/DownloadNotifier.h"
#include "learning/CClassMenuWnd.h"
#include "learning/CMessageClassExpired.h"
#include "learning/CMyClassUI.h"
#include "download/view/CMyDownUI.h"
#include "learning/CMyClassWnd.h"
#include "learning/material/CClassDataUI.h"
#include "learning/model/AppSetSettings.h"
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
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrlQuery>

using namespace kelo;
using kelo::learning::ClassModel;

namespace {

// The four panels a class-list reply chooses between, by object name. After a reply exactly one of
// them should be visible.
const QStringList kPanels = {"hor_class_content", "ver_class_vipinfo", "ver_norclass", "ver_no_internet"};

// Copies the current user and replaces only its userId. The ticket and domains set in initTestCase
// stay, and the next class-list request carries this id (checked against the server's request
// log).
void signInAs(const char *userId)
{
    UserModel user = CUserManager::instance().user();
    user.userId = userId;
    CUserManager::instance().setUser(user);
}

// isVisibleTo(view) judges each panel relative to the view, so the result does not depend on
// whether the window itself is on screen.
QStringList visiblePanels(const CMyClassUI *view)
{
    QStringList shown;
    for (const QString &name : kPanels) {
        if (view->find<QWidget>(name)->isVisibleTo(view))
            shown << name;
    }
    return shown;
}

// The class view once a reply has set its panels (the refresh button waits for the reply).
bool replied(const CMyClassUI *view)
{
    return view->find<QPushButton>("btn_ref_class")->isEnabled() && !visiblePanels(view).isEmpty();
}

bool shownIn(const CMyClassUI *view, const char *name)
{
    return view->find<QWidget>(name)->isVisibleTo(view);
}

} // namespace

// Runs the class window against a devserver process. m_opener records each URL the session manager
// is asked to open, so tests can check pay and VIP pages without leaving the test.
class ClassWindowTest : public QObject
{
    Q_OBJECT
    testing::DevServerProcess m_server;
    testing::FakeOpener m_opener;

    // Shows the window without waiting for its class-list reply. Tests that need to see the
    // loading state, or that hold the reply back, use this.
    std::unique_ptr<CMyClassWnd> openWindow()
    {
        auto window = std::make_unique<CMyClassWnd>();
        window->showWindow();
        return window;
    }

    // A window whose class view shows the reply for the user.
    std::unique_ptr<CMyClassWnd> openWindowAs(const char *userId)
    {
        signInAs(userId);
        auto window = openWindow();
        // A timeout only warns, so the caller's own checks fail and name what went wrong.
        if (!QTest::qWaitFor([&] { return replied(window->classView()); }, 10000))
            qWarning("no class-list reply");
        return window;
    }

private slots:
    void initTestCase()
    {
        // emptyTestHome clears the KELO_HOME folder, so the test refuses to run when it is unset.
        QVERIFY2(!Paths::home().isEmpty(), "KELO_HOME names the folder this test may empty");
        kelo::testing::emptyTestHome();
        QVERIFY2(m_server.start(), m_server.error().c_str());
        // The devserver's deploy file points the client's services at the server.
        DeploySettings::setCurrent(DeploySettings::fromFile(QString::fromStdString(m_server.deployFile())));
        UserModel user;
        user.ticket = "TK-class-window";
        // The web domain is the prefix of the VIP and pay pages the tests expect in the opener's
        // URLs.
        user.webDomainPath = m_server.baseUrl() + "web";
        user.ssoDomain = m_server.baseUrl() + "sso/";
        CUserManager::instance().setUser(user);
        CSessionManager::instance().setOpener(&m_opener);
        CDbManager::instance().SetUserId("10001");
    }

    void init()
    {
        m_opener.urls.clear();
        // The class menu test switches the subject to 2. Resetting it keeps each test starting
        // from subject 1.
        CUserManager::instance().setCurrentSubject(1);
    }

    void eachClassListReplyShowsOnePanel_data()
    {
        // The userIds are devserver accounts: 10001 has two classes, 10006 is not a VIP, 10007
        // gets code 204, and 10008 has one class with an empty number.
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<bool>("more");
        QTest::addColumn<QString>("className");
        QTest::newRow("classes") << "10001" << "hor_class_content" << true
                                 << QString::fromUtf8("2027年中级会计职称 精品班A01");
        QTest::newRow("no VIP") << "10006" << "ver_class_vipinfo" << false << QString();
        QTest::newRow("204") << "10007" << "ver_no_internet" << false << QString();
        QTest::newRow("one class without number") << "10008" << "ver_norclass" << false << QString();
    }
    void eachClassListReplyShowsOnePanel()
    {
        QFETCH(QString, userId);
        QFETCH(QString, panel);
        QFETCH(bool, more);
        QFETCH(QString, className);
        signInAs(userId.toLatin1().constData());
        auto window = openWindow();
        CMyClassUI *view = window->classView();
        QSignalSpy current(view, &CMyClassUI::currentClassChanged);
        QTRY_VERIFY_WITH_TIMEOUT(replied(view), 10000);
        QCOMPARE(visiblePanels(view), QStringList{panel});
        QCOMPARE(shownIn(view, "btn_more_class"), more);
        QCOMPARE(view->find<QLabel>("lab_class_name")->text(), className);
        // currentClassChanged fires once only when a class with a name becomes current; the other
        // rows must not emit it.
        QCOMPARE(current.size(), className.isEmpty() ? 0 : 1); // no courses load without a real class
        const auto requests = testing::AdminClient(m_server).requests("/NPcClient/class/classList");
        QVERIFY(!requests.empty());
        // Earlier tests hit the same endpoint, so only the latest request is checked for this
        // user's id.
        const QString query = QString::fromStdString(requests[requests.size() - 1]["query"].asString());
        QVERIFY2(query.contains("userId=" + userId), qPrintable(query));
    }

    void theVipButtonOpensTheSkuPageAndRefreshAsksAgain()
    {
        auto window = openWindowAs("10006");
        CMyClassUI *view = window->classView();
        // The server's empty skuCode becomes "1", as readClassListReply gives it, and the button
        // carries it as userData.
        QCOMPARE(view->find<QPushButton>("btn_vip_go")->property("userData").toString(), "1"); // skuCode ""
        QTest::mouseClick(view->find<QPushButton>("btn_vip_go"), Qt::LeftButton);
        QCOMPARE(m_opener.urls.size(), size_t(1));
        const QUrlQuery query(m_opener.urls[0]);
        // The opener receives a URL whose rl item names the target page: the web domain plus
        // class/into/<sku>?id=.
        QCOMPARE(query.queryItemValue("rl", QUrl::FullyDecoded), QString::fromStdString(m_server.baseUrl())
                                                                     + "web/class/into/1?id=");
        // the user became a VIP meanwhile: the refresh shows the classes
        signInAs("10001");
        // The refresh sends a new request with the user now signed in, 10001, so the content panel
        // replaces the VIP panel.
        QTest::mouseClick(view->find<QPushButton>("btn_vip_ref"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(visiblePanels(view), QStringList{"hor_class_content"}, 10000);
    }

    void theTipShowsOncePerInstallation()
    {
        // Reset so the check does not depend on an earlier run or test having dismissed the tip.
        learning::AppSetSettings::instance().setShowTip(true);
        {
            auto window = openWindowAs("10001");
            CMyClassUI *view = window->classView();
            QVERIFY(shownIn(view, "ver_tip"));
            QTest::mouseClick(view->find<QPushButton>("btn_iknow"), Qt::LeftButton);
            // The tip hides as soon as it is acknowledged, without waiting for a new reply.
            QVERIFY(!shownIn(view, "ver_tip"));
        }
        // The dismissal reaches the session's settings file as "0".
        QSettings ini(CSessionManager::instance().settingsFile(), QSettings::IniFormat);
        QCOMPARE(ini.value("AppSet/ShowTip").toString(), "0");
        // A second window for the same two-class user still offers the menu but no longer shows
        // the tip.
        auto window = openWindowAs("10001");
        QVERIFY(shownIn(window->classView(), "btn_more_class"));
        QVERIFY(!shownIn(window->classView(), "ver_tip"));
        // a single class never shows it
        learning::AppSetSettings::instance().setShowTip(true);
        // Assigning destroys the previous window. 10008's single class gets no tip even though the
        // setting was turned back on.
        window = openWindowAs("10008");
        QVERIFY(!shownIn(window->classView(), "ver_tip"));
    }

    void theClassMenuIsCutAt402PixelsAndMakesTheChosenClassCurrent()
    {
        const struct
        {
            const char *userId;
            int classes;
            int height;
            bool scrolls;
        } cases[] = {{"10001", 9, 360, false}, {"10010", 12, 402, true}};
        // Declared outside the loop so the last window, user 10010 with its menu open, is still
        // alive after it.
        std::unique_ptr<CMyClassWnd> window;
        for (const auto &c : cases) {
            window = openWindowAs(c.userId);
            CMyClassUI *view = window->classView();
            // the menu waits while the current class's course list loads
            QTRY_VERIFY_WITH_TIMEOUT(view->find<QPushButton>("btn_more_class")->isEnabled(), 20000);
            QTest::mouseClick(view->find<QPushButton>("btn_more_class"), Qt::LeftButton);
            CClassMenuWnd *menu = view->classMenu();
            QVERIFY(menu && menu->isVisible());
            const auto items = menu->findChildren<QPushButton *>("class_name_menu");
            QCOMPARE(items.size(), c.classes);
            auto *list = menu->find<QScrollArea>("list_class");
            QCOMPARE(list->height(), c.height);
            QCOMPARE(list->verticalScrollBar()->isVisibleTo(menu), c.scrolls);
            // A maximum above zero confirms the list really overflows, not just that a scroll bar
            // is shown.
            QCOMPARE(list->verticalScrollBar()->maximum() > 0, c.scrolls);
            QCOMPARE(items[0]->height(), 40);
        }
        // the twelve classes' menu is still open: the second class is of sku 2
        CMyClassUI *view = window->classView();
        QSignalSpy current(view, &CMyClassUI::currentClassChanged);
        // QPointer lets the test see the menu go away after a class is chosen.
        QPointer<CClassMenuWnd> menu = view->classMenu();
        QPushButton *second = menu->findChildren<QPushButton *>("class_name_menu").at(1);
        QCOMPARE(second->text(), QString::fromUtf8("2027年多班体验 体验班M02"));
        QTest::mouseClick(second, Qt::LeftButton);
        // Choosing a class switches the current subject to that class's sku, here 2.
        QCOMPARE(CUserManager::instance().currentSubject(), 2);
        QCOMPARE(view->find<QLabel>("lab_class_name")->text(), QString::fromUtf8("2027年多班体验 体验班M02"));
        QTextDocument tip; // what the tool tip shows
        tip.setHtml(view->find<QLabel>("lab_class_name")->toolTip());
        // The tool tip is HTML; as plain text it holds only the class type name, without the class
        // number.
        QCOMPARE(tip.toPlainText(), QString::fromUtf8("2027年多班体验"));
        QCOMPARE(current.size(), 1);
        QCOMPARE(current[0][0].value<ClassModel>().classId, 961);
        // QTRY waits until the chosen menu has been deleted.
        QTRY_VERIFY(menu.isNull());
        // a tag of 0 keeps the sku; an unknown class changes nothing
        view->chooseClass("5960", 0);
        QCOMPARE(CUserManager::instance().currentSubject(), 2);
        QCOMPARE(view->currentClass().classId, 960);
        // An unknown id returns false and leaves the current class alone. The spy's count of 2
        // covers only the menu click and chooseClass.
        QVERIFY(!view->SetCurrentClass("424242"));
        QCOMPARE(view->currentClass().classId, 960);
        QCOMPARE(current.size(), 2);
    }

    // The class view's second page: the materials of the current class, by type.
    void theMaterialsPageShowsTheCurrentClassesMaterials()
    {
        auto window = openWindowAs("10001");
        CMyClassUI *view = window->classView();
        // The first class of 10001, classId 101, is current once the reply arrives.
        QCOMPARE(view->currentClass().classId, 101);
        auto *pages = view->find<QStackedWidget>("tab_class_course");
        QCOMPARE(pages->currentIndex(), 0);
        QTest::mouseClick(view->find<QPushButton>("opn_class_data"), Qt::LeftButton);
        QCOMPARE(pages->currentIndex(), 1);
        auto *materials = pages->findChild<CClassDataUI *>();
        // replyShown marks when the materials reply has been put into the list, so the test can
        // wait on it.
        QSignalSpy shown(materials, &CClassDataUI::replyShown);
        QTest::mouseClick(materials->findChild<QPushButton *>("opn_learn_jiaocai"), Qt::LeftButton);
        QVERIFY(shown.wait(15000));
        QCOMPARE(materials->records().size(), size_t(2));
        QCOMPARE(QString::fromStdString(materials->records()[0].classDataTitle), QString::fromUtf8("中级会计实务 教材"));
        // another class: its materials load when a type is chosen
        view->chooseClass("5109", 0);
        QCOMPARE(materials->list()->count(), 0);
        QTest::mouseClick(materials->findChild<QPushButton *>("opn_learn_jiangyi"), Qt::LeftButton);
        QVERIFY(shown.wait(15000));
        QCOMPARE(materials->records().size(), size_t(3));
        QCOMPARE(QString::fromStdString(materials->records()[0].classDataTitle), QString::fromUtf8("税法讲义 1"));
        // The courses button brings back page 0.
        QTest::mouseClick(view->find<QPushButton>("opn_class_courses"), Qt::LeftButton);
        QCOMPARE(pages->currentIndex(), 0);
    }

    // The first request is held back by the service; the user refreshes meanwhile and sees the newer answer,
    // also after the older one would have come.
    void aLateClassListReplyChangesNothing()
    {
        // The devserver holds back the next two classList requests by 1500 ms each.
        testing::AdminClient admin(m_server);
        Json::Value fault;
        fault["path"] = "/NPcClient/class/classList";
        fault["delayMs"] = 1500;
        fault["times"] = 2;
        admin.post("/__admin/fault", fault);
        signInAs("10001");
        auto window = openWindow(); // held back: the classes of 10001
        auto probe = openWindow(); // held back as long, sent later: answered after the first
        // Signed in as 10007 only after both held requests were sent, so the refresh below asks
        // for the 204 reply.
        signInAs("10007");
        CMyClassUI *view = window->classView();
        view->loadClasses(); // a refresh while the first request is out
        // The probe's request was sent after the window's first one and is held as long. Once the
        // probe has replied, the window's older reply has also arrived.
        QTRY_VERIFY_WITH_TIMEOUT(replied(probe->classView()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(replied(view), 10000);
        QCOMPARE(visiblePanels(probe->classView()), QStringList{"hor_class_content"});
        // The older reply came after the refresh and was ignored: the view keeps the no-internet
        // panel and no class name.
        QCOMPARE(visiblePanels(view), QStringList{"ver_no_internet"});
        QVERIFY(view->find<QLabel>("lab_class_name")->text().isEmpty());
        // Clears the fault so later tests get undelayed replies.
        admin.remove("/__admin/fault");
    }

    void theTabsAndClosing()
    {
        signInAs("10007");
        auto window = openWindow();
        auto *tabs = window->find<QStackedWidget>("tab_class");
        QCOMPARE(window->currentTab(), 0); // the schedule at start
        // Pairs of tab asked for and page expected. 7 and -1 are out of range, and both land on
        // page 1.
        const std::pair<int, int> cases[] = {{1, 1}, {2, 2}, {3, 3}, {0, 0}, {7, 1}, {-1, 1}};
        for (const auto &[asked, page] : cases) {
            window->SelectTab(asked);
            QCOMPARE(tabs->currentIndex(), page);
        }
        // The message button opens page 4, the notices.
        QTest::mouseClick(window->find<QPushButton>("opn_message"), Qt::LeftButton);
        QCOMPARE(tabs->currentIndex(), 4);
        // Only page 0 is still a placeholder with a visible, non-empty label.
        for (int page : {0}) { // the views still to come say so
            auto *label = tabs->widget(page)->findChild<QLabel *>();
            QVERIFY(label && label->isVisibleTo(tabs->widget(page)) && !label->text().isEmpty());
        }
        // the videos and the notices (selected just now) of a student without network say so
        QTRY_VERIFY_WITH_TIMEOUT(tabs->widget(2)->findChild<QWidget *>("ver_no_internet")->isVisibleTo(tabs->widget(2)), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(tabs->widget(4)->findChild<QWidget *>("ver_no_internet")->isVisibleTo(tabs->widget(4)), 15000);
        QVERIFY(tabs->widget(3)->findChild<kelo::CMyDownUI *>()); // the downloads view
        // The QPointer shows the window survives closing: both the close button and close() only
        // hide it.
        QPointer<CMyClassWnd> alive(window.get());
        QTest::mouseClick(window->find<QPushButton>("close_btn"), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        window->show();
        window->close(); // the system's close
        QVERIFY(!window->isVisible());
        QVERIFY(alive);
    }

    void aFinishedReplayBecomesAFinishedRowBeforeTheViewsHear()
    {
        signInAs("10007");
        auto window = openWindow();
        const QString folder = Paths::home() + "/replays/";
        QDir().mkpath(folder);
        // Writes a 1234-byte file and saves a download row for it at 37 % with the given video
        // provider.
        const auto row = [&](const char *id, int provider) {
            QFile file(folder + id + ".mp4");
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(1234, 'x'));
            DownTaskRecord record;
            record.uid = id;
            record.fileName = std::string(id) + ".mp4";
            record.filePath = (folder + id + ".mp4").toStdString();
            record.videoProvider = provider;
            record.liveDownId = "live-1";
            record.down_curr_percent = 37;
            record.fileTime = "2026-1-5"; // the day it started (the row keeps it)
            CDbManager::instance().SaveDownRecord(record);
        };
        row("replay-done", 2);
        row("replay-stopped", 2);
        row("courseware", 1);
        std::vector<std::pair<QString, int>> seen;
        // Connected after the window's own handling, so when downFinished reaches this slot the
        // database row must already be updated.
        connect(window.get(), &CMyClassWnd::downFinished, this, [&](const QString &id, int code) {
            seen.emplace_back(id, code);
            // the views hear of it only after the bookkeeping
            QCOMPARE(CDbManager::instance().GetDownRecord(id.toStdString()).fileStatus,
                     id == "replay-done" ? 1 : 0);
        });
        DownloadNotifier *notifier = CDownManager::instance().notifier();
        // The signals are delivered at once, so all three are seen before the count is checked
        // below.
        emit notifier->downFinished("replay-done", 0);
        emit notifier->downFinished("replay-stopped", 101);
        emit notifier->downFinished("courseware", 0);
        QCOMPARE(seen.size(), size_t(3));
        const DownTaskRecord done = CDbManager::instance().GetDownRecord("replay-done");
        QCOMPARE(done.fileStatus, 1);
        // Only the replay (provider 2) that finished with code 0 becomes finished: status 1, 100
        // %, and its size taken from the file on disk.
        QCOMPARE(done.down_curr_percent, 100);
        QCOMPARE(done.totleSize, 1234);
        // The stopped replay (code 101) and the provider-1 row keep status 0 and 37 %.
        for (const char *untouched : {"replay-stopped", "courseware"}) {
            const DownTaskRecord same = CDbManager::instance().GetDownRecord(untouched);
            QCOMPARE(same.fileStatus, 0);
            QCOMPARE(same.down_curr_percent, 37);
        }
    }

    void aFullDiskAndAnInstalmentClassSaySo()
    {
        signInAs("10007");
        auto window = openWindow();
        QString said;
        // Answers the next message box with button 1 and captures its text in said.
        testing::answerNextMessageBox(1, &said);
        emit CDownManager::instance().notifier()->diskSpaceLow();
        QCOMPARE(said, QString::fromUtf8("剩余空间不足!"));

        const QString payUrl = QString::fromStdString(m_server.baseUrl()) + "web/pay/class/105";
        QString notice;
        // The timer fires while showInstalmentNotice is still running, so the notice is read and
        // its pay button clicked before the call returns.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(CMessageClassExpired::current());
            notice = CMessageClassExpired::current()->find<QTextEdit>("msg_content")->toPlainText();
            QTest::mouseClick(CMessageClassExpired::current()->find<QPushButton>("btn_pay"), Qt::LeftButton);
        });
        window->showInstalmentNotice(payUrl);
        QCOMPARE(notice, QString::fromUtf8("您的课程为分期付款\n补齐全款才可以享受全部特权"));
        QCOMPARE(m_opener.urls.size(), size_t(1));
        // The pay button opens the given pay URL through the session's opener.
        QCOMPARE(QUrlQuery(m_opener.urls[0]).queryItemValue("rl", QUrl::FullyDecoded), payUrl);
        QVERIFY(!CMessageClassExpired::current());
        // An empty pay URL shows no notice and opens nothing.
        window->showInstalmentNotice(QString()); // without a pay page: nothing to show
        QVERIFY(!CMessageClassExpired::current());
        QCOMPARE(m_opener.urls.size(), size_t(1));
    }
};

int main(int argc, char **argv)
{
    // The skin and the control registrations are installed before the test object builds any
    // window.
    QApplication app(argc, argv);
    ui::skin::install(app);
    controls::registerControls();
    ClassWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ClassWindowTest.moc"
