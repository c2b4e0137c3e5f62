// The homework window in its two forms and the pages its buttons open.
#include "controls/Controls.h"
#include "learning/CHomeWorkWmd.h"
#include "learning/model/HomeWorkPages.h"
#include "platform/ui/Skin.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "tests/learning/HomeWorkFixture.h"
#include "tests/service/FakeOpener.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace kelo;
using learning::HomeWorkPage;
using learning::HomeWorkParam;

namespace {

// Each call builds the same handed-in homework from fixture 1, so the page test can fill the
// window with one copy and build the expected address from a fresh one, independent of later edits
// to the first.
HomeWorkParam handedIn()
{
    return testing::handedInHomework(1);
}

} // namespace

class SmallWindowsTest : public QObject
{
    Q_OBJECT
    testing::FakeOpener m_opener;

    // Collects the captions of buttons visible within the window, leaving out btn_close, so a test
    // compares only the buttons its form shows; the order follows findChildren.
    QStringList visibleButtons(const CHomeWorkWmd &window)
    {
        QStringList shown;
        for (const QPushButton *button : window.findChildren<QPushButton *>()) {
            if (button->isVisibleTo(&window) && button->objectName() != "btn_close")
                shown << button->text();
        }
        return shown;
    }

private slots:
    // Sets, once for all tests, the signed-in user whose ticket, user id and domains the opened
    // addresses are built from, and registers the fake opener so opened URLs are recorded instead
    // of launched.
    void initTestCase()
    {
        UserModel user;
        user.userId = "10001";
        user.ticket = "TK-homework";
        user.ssoDomain = "https://sso.example.cn/";
        user.tkDomainPath = "https://tk.example.cn/";
        CUserManager::instance().setUser(user);
        CSessionManager::instance().setOpener(&m_opener);
    }

    // Clears the recorded URLs before each test, so each test's count of opened pages starts at
    // zero.
    void init() { m_opener.urls.clear(); }

    // The message form (false, no parameter) shows only the text and one confirm button; clicking
    // the button named btn_wrong_questions, which in this form carries the confirm caption, just
    // finishes the window, so no URL reaches the opener.
    void theMessageFormHasOneConfirmButtonThatOpensNothing()
    {
        CHomeWorkWmd window;
        window.setContent(false, nullptr, QString::fromUtf8("课程结束后才能做作业"));
        window.showWindow();
        QCOMPARE(window.find<QLabel>("msg_content")->text(), QString::fromUtf8("课程结束后才能做作业"));
        QCOMPARE(visibleButtons(window), QStringList{QString::fromUtf8("确 定")});
        QSignalSpy finished(&window, &CHomeWorkWmd::finished);
        QTest::mouseClick(window.find<QPushButton>("btn_wrong_questions"), Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        QVERIFY(m_opener.urls.empty());
    }

    // Each row pairs a button's object name with its page; the page is stored as an int and cast
    // back with HomeWorkPage(page) in the test.
    void eachPageButtonOpensItsPageThroughTheOpenerAndCloses_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("page");
        QTest::newRow("analysis") << "btn_homwwork_analysis" << int(HomeWorkPage::Analysis);
        QTest::newRow("wrong questions") << "btn_wrong_questions" << int(HomeWorkPage::WrongQuestions);
        QTest::newRow("favourites") << "btn_my_favorites" << int(HomeWorkPage::Favorites);
    }
    void eachPageButtonOpensItsPageThroughTheOpenerAndCloses()
    {
        QFETCH(QString, button);
        QFETCH(int, page);
        HomeWorkParam param = handedIn();
        auto window = std::make_unique<CHomeWorkWmd>();
        // The page form (true, with a parameter) shows the three page buttons checked below.
        window->setContent(true, &param, QString::fromUtf8("直播课作业解析"));
        param.skuId = 99; // the window keeps its own copy
        window->showWindow();
        QCOMPARE(visibleButtons(*window), (QStringList{QString::fromUtf8("查看解析"), QString::fromUtf8("查看错题"),
                                                      QString::fromUtf8("查看收藏")}));
        QSignalSpy finished(window.get(), &CHomeWorkWmd::finished);
        QTest::mouseClick(window->find<QPushButton>(button), Qt::LeftButton);
        QCOMPARE(finished.size(), 1);
        // One click opens exactly one URL and finishes the window.
        QCOMPARE(m_opener.urls.size(), size_t(1));
        const QUrl opened = m_opener.urls[0];
        // The opened URL is the SSO domain's page with the ticket and user id from initTestCase.
        QVERIFY2(opened.toString().startsWith("https://sso.example.cn/uc/pc-op-web?tc=TK-homework&ud=10001"),
                 qPrintable(opened.toString()));
        // The fully decoded rl item must equal the page address built from an unchanged handed-in
        // homework and the tk domain; the skuId of 99 set after setContent must not reach it.
        QCOMPARE(QUrlQuery(opened).queryItemValue("rl", QUrl::FullyDecoded),
                 QString::fromStdString(
                     learning::homeWorkPageUrl(HomeWorkPage(page), handedIn(), "https://tk.example.cn/")));
    }
};

// The skin and the registered controls are installed before the test object runs, so the windows
// the tests build find them.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::skin::install(app);
    controls::registerControls();
    SmallWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SmallWindowsTest.moc"
