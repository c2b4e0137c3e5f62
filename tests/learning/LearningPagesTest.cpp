// The video courses, class notices and class materials against the devserver: what the student sees after
// each reply, what each click does, and replies that arrive after the student moved on.
#include "controls/CMessageBoxWnd.h"
#include "download/CDbManager.h"
#include "download/CDownManager.h"
#include "download/DownloadFolder.h"
#include "download/DownloadNotifier.h"
#include "learning/material/CClassDataUI.h"
#include "learning/notice/CMyNotesUI.h"
#include "learning/video/CMyVideoUI.h"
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
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

using namespace kelo;

namespace {

// Timeout in milliseconds for each wait on a devserver reply or signal.
constexpr int kWait = 15000;

// The ticket and sso domain point at the running devserver. The userId chooses which data the
// server answers with: 10010 has one sku and 10007 gets no usable reply.
UserModel demoUser(const std::string &base, const std::string &userId)
{
    UserModel user;
    user.userId = userId;
    user.ticket = "TK-learning-pages";
    user.ssoDomain = base + "sso/";
    return user;
}

} // namespace

// One devserver, started without a broker, serves every test. The fake opener records opened
// addresses instead of opening them. m_added collects the download tasks announced, and m_covers
// is the cover cache folder under the test home.
class LearningPagesTest : public QObject
{
    Q_OBJECT
    testing::DevServerProcess m_server {{"--no-broker"}};
    testing::FakeOpener m_opener;
    std::vector<DownTaskRecord> m_added;
    QString m_covers;

    // A new admin client on the same server for each call. It reads recorded requests and installs
    // or removes faults.
    testing::AdminClient admin() { return testing::AdminClient(m_server); }

    // The cover folder is set before any load so covers are cached under the test home. The view
    // is shown so that the isVisible checks mean something.
    std::unique_ptr<CMyVideoUI> videoView()
    {
        auto view = std::make_unique<CMyVideoUI>(nullptr, false);
        view->setCoverFolder(m_covers);
        view->resize(900, 600);
        view->show();
        return view;
    }

    std::unique_ptr<CMyVideoUI> loadedVideos()
    {
        auto view = videoView();
        QSignalSpy shown(view.get(), &CMyVideoUI::videosShown);
        view->LoadVideoSkus();
        // QVERIFY returns from the function it is in, so it is wrapped in a void lambda. A timeout
        // records the failure and the view is still returned.
        [&] {
            QVERIFY(shown.wait(kWait));
        }();
        return view;
    }

    int rowOfVideo(const CMyVideoUI &view, const QString &title)
    {
        // A video is found by its title inside the row's tooltip. A missing title gives -1, which
        // is passed on to play.
        for (int row = 0; row < view.grid()->count(); ++row)
            if (view.grid()->item(row)->toolTip().contains(title))
                return row;
        return -1;
    }

    QString messageOfClick(CMyVideoUI &view, const QString &title, int answer = 1)
    {
        QString text = QStringLiteral("(no box)");
        // The answer and the text capture are armed before the click because the box opens inside
        // play. With no box the text stays "(no box)". Answer 1 is the default button.
        testing::answerNextMessageBox(answer, &text);
        view.play(rowOfVideo(view, title));
        return text;
    }

    static QWidget *rowWidget(QListWidget *list, int row) { return list->itemWidget(list->item(row)); }

    // Clicks the middle of a card body's first link where it is drawn, as the mouse does; false without a link.
    static bool clickFirstLink(QTextBrowser *body)
    {
        QTextDocument *document = body->document();
        // Walks every block and fragment for the first anchor and clicks at its midpoint.
        // cursorRect is in viewport coordinates, so the click goes through the browser's own link
        // handling.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.charFormat().isAnchor())
                    continue;
                QTextCursor cursor(document);
                cursor.setPosition(fragment.position() + fragment.length() / 2);
                QTest::mouseClick(body->viewport(), Qt::LeftButton, {}, body->cursorRect(cursor).center());
                return true;
            }
        }
        return false;
    }

    // The notice cards of the list, without the "more" row.
    static QStringList cardTitles(QListWidget *cards)
    {
        QStringList titles;
        // Rows without a title label are skipped, which leaves out the "more" row.
        for (int row = 0; row < cards->count(); ++row)
            if (auto *title = rowWidget(cards, row)->findChild<QLabel *>("lab_note_content_title"))
                titles << title->text();
        return titles;
    }

    static void clickMore(QListWidget *list, const char *button)
    {
        // Needs the last row to hold the named button, so it is only called while a "more" row is
        // present.
        rowWidget(list, list->count() - 1)->findChild<QPushButton *>(button)->click();
    }

private slots:
    void initTestCase()
    {
        // The order matters. The skin and an empty home come first, then the server, then deploy
        // settings read from the server's file. The user is set before the session, database and
        // download manager take it. The download folder has to exist before any download.
        ui::skin::install(*qApp);
        kelo::testing::emptyTestHome();
        QVERIFY2(m_server.start(), m_server.error().c_str());
        DeploySettings::setCurrent(DeploySettings::fromFile(QString::fromStdString(m_server.deployFile())));
        const UserModel user = demoUser(m_server.baseUrl(), "10001");
        CUserManager::instance().setUser(user);
        CSessionManager::instance().setOpener(&m_opener);
        CDbManager::instance().SetUserId(user.userId);
        CDownManager::instance().SetUser(user);
        QVERIFY(!DownloadFolder::CheckDownloadPath(true).empty());
        // Records each task the download manager announces, so the material test can check its
        // uid.
        connect(CDownManager::instance().notifier(), &DownloadNotifier::downAddTask, this,
                [this](const DownTaskRecord &r) { m_added.push_back(r); });
        m_covers = Paths::home() + QStringLiteral("/covers/");
    }

    void cleanupTestCase()
    {
        // The download manager is shut down before exit. The opener is reset so the session
        // singleton keeps no pointer to this fixture's member.
        CDownManager::instance().Shutdown();
        CSessionManager::instance().setOpener(nullptr);
    }

    void init()
    {
        // Each test starts with no opened addresses, no added tasks and user 10001, since some
        // tests switch users.
        m_opener.urls.clear();
        m_added.clear();
        CUserManager::instance().setUser(demoUser(m_server.baseUrl(), "10001"));
    }

    // Removes any fault a test installed, so later tests get normal replies.
    void cleanup() { admin().remove("/__admin/fault"); }

    void videosShowTheFirstSkuWithTheirCovers()
    {
        // The cover cache is emptied first so covers must be downloaded. Then coverArrived counts
        // six downloads for the six distinct addresses among the eight videos.
        QDir(m_covers).removeRecursively();
        auto view = videoView();
        QSignalSpy covers(view.get(), &CMyVideoUI::coverArrived);
        QSignalSpy shown(view.get(), &CMyVideoUI::videosShown);
        view->LoadVideoSkus();
        QVERIFY(shown.wait(kWait));
        QCOMPARE(view->skus().size(), size_t(2));
        QCOMPARE(view->findChild<QLabel *>("lab_sku_name")->text(), QStringLiteral("中级会计职称"));
        QVERIFY(view->findChild<QPushButton *>("btn_more_sku")->isVisible());
        QCOMPARE(view->grid()->count(), 8);
        QCOMPARE(view->coverOf(0), QString()); // the default picture until the cover is there
        QTRY_COMPARE_WITH_TIMEOUT(covers.size(), 6, kWait); // six cover addresses among the eight videos
        for (int row = 0; row < 8; ++row)
            QVERIFY(QFileInfo(view->coverOf(row)).size() > 0);
        QCOMPARE(view->coverOf(0), view->coverOf(6)); // one cover address, one cached file

        // A second load shows the cached covers at once, without downloading them again.
        const int coverRequests = int(admin().requests("/pic/cover/").size());
        QVERIFY(coverRequests > 0);
        view->LoadVideosBySku(1);
        QVERIFY(shown.wait(kWait));
        QVERIFY(!view->coverOf(3).isEmpty());
        QCOMPARE(int(admin().requests("/pic/cover/").size()), coverRequests);

        // The sku menu loads another sku.
        view->findChild<QPushButton *>("btn_more_sku")->click();
        QTRY_VERIFY(view->skuMenu() && view->skuMenu()->isVisible());
        view->skuMenu()->actions().at(1)->trigger();
        QVERIFY(shown.wait(kWait));
        QCOMPARE(view->currentSku(), 2);
        QCOMPARE(view->grid()->count(), 4);
        QCOMPARE(view->findChild<QLabel *>("lab_sku_name")->text(), QStringLiteral("税务师"));
    }

    void aStudentWithOneSkuHasNoSkuMenu()
    {
        CUserManager::instance().setUser(demoUser(m_server.baseUrl(), "10010"));
        auto view = loadedVideos();
        QCOMPARE(view->skus().size(), size_t(1));
        QVERIFY(!view->findChild<QPushButton *>("btn_more_sku")->isVisible());
        QCOMPARE(view->grid()->count(), 4);
    }

    void noNetworkShowsItsPanel()
    {
        // User 10007 leads to the no-internet panel. The video panel is hidden and the refresh
        // button is shown.
        CUserManager::instance().setUser(demoUser(m_server.baseUrl(), "10007"));
        auto view = videoView();
        view->LoadVideoSkus();
        QTRY_VERIFY_WITH_TIMEOUT(view->findChild<QWidget *>("ver_no_internet")->isVisible(), kWait);
        QVERIFY(!view->findChild<QWidget *>("ver_video")->isVisible());
        QTRY_VERIFY(view->findChild<QPushButton *>("btn_ref_sku")->isVisible());
    }

    void aLockedVideoSaysWhyAndAnOpenOnePlays()
    {
        auto view = loadedVideos();
        QCOMPARE(messageOfClick(*view, "经济法 (VIP已过期)"),
                 QStringLiteral("您的VIP已过期,请重新购买或升级VIP用户！"));
        QCOMPARE(messageOfClick(*view, "经济法 (已休学)"), QStringLiteral("您的班级已经休学！"));
        QCOMPARE(messageOfClick(*view, "专属班 冲刺 (无权限)"),
                 QStringLiteral("此课程只有购买部分班型后才可以观看！"));
        // None of the three locked clicks opened an address.
        QVERIFY(m_opener.urls.empty());

        // "立即支付" opens the pay page; closing the box opens nothing.
        QCOMPARE(messageOfClick(*view, "会计实务 (分期未付)", 0),
                 QStringLiteral("您的VIP已过期,请重新购买或升级VIP用户！"));
        QVERIFY(m_opener.urls.empty());
        messageOfClick(*view, "会计实务 (分期未付)", 1);
        QCOMPARE(m_opener.urls.size(), size_t(1));
        QVERIFY2(m_opener.urls[0].toString().contains("web%2Fpay%2Fvideo%2F4")
                     || m_opener.urls[0].toString().contains("web/pay/video/4"),
                 qPrintable(m_opener.urls[0].toString()));

        // No box for an instalment without a pay page: it plays.
        m_opener.urls.clear();
        QCOMPARE(messageOfClick(*view, "财务管理 (分期无支付页)"), QStringLiteral("(no box)"));
        QTRY_VERIFY(!CMessageBoxWnd::current());
        QCOMPARE(m_opener.urls.size(), size_t(1));
        // The play address may be nested inside an encoded address, so it is decoded before the
        // check. Video 106 is the instalment video without a pay page.
        const QString page
            = QUrl::fromPercentEncoding(m_opener.urls[0].toString(QUrl::FullyEncoded).toUtf8());
        QVERIFY2(page.contains("/vp/video/play/106?appType=997"), qPrintable(page));
    }

    void noticesOverviewCardsAndLinks()
    {
        CMyNotesUI view;
        view.resize(800, 700);
        view.show();
        QSignalSpy overview(&view, &CMyNotesUI::overviewShown);
        QSignalSpy notices(&view, &CMyNotesUI::noticesShown);
        // The last overview row is the system messages, with a count of 12. Class 101 has seven
        // notices, shown five and then two.
        view.loadNotes();
        QVERIFY(overview.wait(kWait));
        QListWidget *rows = view.overview();
        QVERIFY(rows->count() >= 3);
        const int last = rows->count() - 1;
        QCOMPARE(rowWidget(rows, last)->findChild<QLabel *>("lab_note_class")->text(),
                 QStringLiteral("系统消息"));
        QCOMPARE(rowWidget(rows, last)->findChild<QLabel *>("lab_note_count")->text(), QStringLiteral("12"));

        // Class 101: seven notices, five and then two.
        QLabel *badge = rowWidget(rows, 0)->findChild<QLabel *>("lab_note_count");
        view.openRow(0);
        // The unread badge hides as soon as the row opens, before the notices reply arrives.
        QVERIFY(!badge->isVisible());
        QVERIFY(notices.wait(kWait));
        QVERIFY(view.cards()->isVisible() && !rows->isVisible());
        QVERIFY(view.findChild<QPushButton *>("btn_note_back")->isVisible());
        QCOMPARE(cardTitles(view.cards()).size(), 5);
        QVERIFY(view.moreShown());
        clickMore(view.cards(), "btn_class_note_more");
        QVERIFY(notices.wait(kWait));
        QCOMPARE(cardTitles(view.cards()),
                 QStringList({"第1次班级通知", "第2次班级通知", "第3次班级通知", "第4次班级通知",
                              "第5次班级通知", "第6次班级通知", "第7次班级通知"}));
        QVERIFY(!view.moreShown());

        // The first body: words only, references decoded, the address a link that opens without the ticket.
        auto *body = rowWidget(view.cards(), 0)->findChild<QTextBrowser *>("rich_note_content_content");
        const QString text = body->toPlainText();
        QVERIFY2(text.startsWith("同学们好，本周直播课安排已更新 & 课表<见附件>。"), qPrintable(text));
        QVERIFY2(!text.contains("alert") && !text.contains("color:red") && text.contains("你好"),
                 qPrintable(text));
        // The address in the first body must be the href exactly as written, and clicking it must
        // open exactly that address.
        const QString address = QString::fromStdString(m_server.baseUrl()) + "web/notice/0";
        QVERIFY2(body->toHtml().contains("href=\"" + address), qPrintable(body->toHtml()));
        QVERIFY(clickFirstLink(body));
        QCOMPARE(m_opener.urls.size(), size_t(1));
        QCOMPARE(m_opener.urls[0].toString(), address);

        // The second: the anchor's javascript: target is gone, only the www. address links, opened as http.
        auto *secondBody = rowWidget(view.cards(), 1)->findChild<QTextBrowser *>("rich_note_content_content");
        const QString second = secondBody->toHtml();
        QVERIFY2(second.contains("href=\"http://www.qinghe-edu.cn/faq\""), qPrintable(second));
        QCOMPARE(second.count("href="), 1);
        // The second card is scrolled into view so its link is on screen where the click lands.
        view.cards()->scrollToItem(view.cards()->item(1));
        QVERIFY(clickFirstLink(secondBody));
        QCOMPARE(m_opener.urls.size(), size_t(2));
        QCOMPARE(m_opener.urls[1].toString(), QStringLiteral("http://www.qinghe-edu.cn/faq"));

        // Back to the overview; the system messages are paged here: 5, 10, 12.
        view.findChild<QPushButton *>("btn_note_back")->click();
        // Going back clears the cards and shows the overview again.
        QVERIFY(rows->isVisible() && !view.cards()->isVisible() && view.cards()->count() == 0);
        view.openRow(last);
        QVERIFY(notices.wait(kWait));
        QCOMPARE(cardTitles(view.cards()).size(), 5);
        clickMore(view.cards(), "btn_class_note_more");
        // System messages are paged on the client, so each "more" click changes the count at once,
        // with no reply to wait for.
        QCOMPARE(cardTitles(view.cards()).size(), 10);
        QVERIFY(view.moreShown());
        clickMore(view.cards(), "btn_class_note_more");
        QCOMPARE(cardTitles(view.cards()).size(), 12);
        QVERIFY(!view.moreShown());
        QCOMPARE(cardTitles(view.cards()).last(), QStringLiteral("系统公告12"));
    }

    void materialsTenAtATimeWithTheMoreRow()
    {
        CClassDataUI view;
        // Materials load for class 101. The 讲义 tab has 23 records, shown as 10, 10 and 3.
        view.setClassSource([] { return 101; });
        view.show();
        QSignalSpy shown(&view, &CClassDataUI::replyShown);
        view.findChild<QPushButton *>("opn_learn_jiangyi")->click();
        QVERIFY(shown.wait(kWait));
        QCOMPARE(view.records().size(), size_t(10));
        QVERIFY(view.moreShown());
        clickMore(view.list(), "btn_class_data_more");
        QVERIFY(shown.wait(kWait));
        QCOMPARE(view.records().size(), size_t(20));
        QVERIFY(view.moreShown());
        clickMore(view.list(), "btn_class_data_more");
        QVERIFY(shown.wait(kWait));
        QCOMPARE(view.records().size(), size_t(23));
        QVERIFY(!view.moreShown());
        // Row 22 holds record 22, showing the rows keep reply order.
        QCOMPARE(view.list()->count(), 24); // the rows in reply order, then the hidden "more" row
        QCOMPARE(rowWidget(view.list(), 22)->findChild<QLabel *>("lab_data_name")->text(),
                 view.records()[22].classDataTitle.c_str());

        // Capitals get the default icon; no address, no download.
        QCOMPARE(
            rowWidget(view.list(), 4)->findChild<QLabel *>("con_data_type")->property("picture").toString(),
            QStringLiteral("Default_Ex_default.png"));
        // Row 21 is a record with no download address.
        auto *none = rowWidget(view.list(), 21)->findChild<QPushButton *>("btn_data_down");
        QVERIFY(!none->isEnabled());
        QCOMPARE(none->toolTip(), QStringLiteral("无法下载"));

        // A download goes to the download manager under "data" + id.
        rowWidget(view.list(), 0)->findChild<QPushButton *>("btn_data_down")->click();
        // The download is announced asynchronously and carries the uid "data" plus the record id.
        QTRY_COMPARE_WITH_TIMEOUT(m_added.size(), size_t(1), kWait);
        QCOMPARE(QString::fromStdString(m_added[0].uid),
                 QStringLiteral("data%1").arg(view.records()[0].classDataId));

        // Exactly ten: the "more" row comes, and an empty second page hides it and adds nothing.
        view.findChild<QPushButton *>("opn_learn_jiaofu")->click();
        QVERIFY(shown.wait(kWait));
        QCOMPARE(view.records().size(), size_t(10));
        QVERIFY(view.moreShown());
        clickMore(view.list(), "btn_class_data_more");
        QVERIFY(shown.wait(kWait));
        QCOMPARE(view.records().size(), size_t(10));
        QVERIFY(!view.moreShown());
    }

    void aLateMaterialsReplyIsDropped()
    {
        CClassDataUI view;
        view.setClassSource([] { return 101; });
        view.show();
        // The fault delays one classDataList reply by a second. The first tab's request is the
        // late one, and the second tab is answered first.
        Json::Value fault;
        fault["path"] = "/NPcClient/class/classDataList";
        fault["delayMs"] = 1000;
        fault["times"] = 1;
        admin().post("/__admin/fault", fault);
        QSignalSpy shown(&view, &CClassDataUI::replyShown);
        QSignalSpy dropped(&view, &CClassDataUI::lateReplyDropped);
        view.findChild<QPushButton *>("opn_learn_jiangyi")->click(); // answered late
        view.findChild<QPushButton *>("opn_learn_jiaocai")->click();
        QVERIFY(shown.wait(kWait));
        // The late reply is dropped, not shown. Only the two 教材 records remain, and replyShown
        // fired once.
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, kWait);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(view.records().size(), size_t(2));
        for (const auto &record : view.records())
            QVERIFY2(QString::fromStdString(record.classDataTitle).contains("教材"),
                     record.classDataTitle.c_str());
    }
};

// Creates the application object and runs the private slots, with initTestCase and cleanupTestCase
// around them and init and cleanup around each test.
QTEST_MAIN(LearningPagesTest)
#include "LearningPagesTest.moc"
