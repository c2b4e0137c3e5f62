// The feedback and about windows against the devserver of the test.
#include "controls/CMessageBoxWnd.h"
#include "controls/Controls.h"
#include "main/CAboutWnd.h"
#include "main/CFeedBackWnd.h"
#include "main/TrayLogic.h"
#include "platform/base/DeploySettings.h"
#include "platform/ui/Skin.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "service/Formats.h"
#include "tests/devserver/DevServerProcess.h"
#include "tests/service/FakeOpener.h"
#include "tests/support/AdminClient.h"
#include "tests/support/MessageBoxAnswer.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

using namespace kelo;

// The slots run in the order they are declared and share one server, so the feedback request count
// adds up across tests.
class MainWindowsTest : public QObject
{
    Q_OBJECT
    testing::DevServerProcess m_server {{"--no-broker"}};
    // Links the windows open are recorded in m_opener instead of reaching a browser.
    testing::FakeOpener m_opener;

private slots:
    // The server must run before its deploy file is read. The user's web and SSO domains point at
    // it, so every request and built link goes to the test server.
    void initTestCase()
    {
        QVERIFY2(m_server.start(), m_server.error().c_str());
        DeploySettings::setCurrent(DeploySettings::fromFile(QString::fromStdString(m_server.deployFile())));
        UserModel user;
        user.userId = "10001";
        user.ticket = "TK-test";
        user.webDomainPath = m_server.baseUrl() + "web";
        user.ssoDomain = m_server.baseUrl() + "sso/";
        CUserManager::instance().setUser(user);
        CSessionManager::instance().setOpener(&m_opener);
    }

    void feedbackIsSentAndTheWindowCloses()
    {
        // The window deletes itself on close, and the QPointer then turns null, which is how
        // closing is detected.
        QPointer<CFeedBackWnd> window = new CFeedBackWnd;
        window->showWindow();
        auto *comment = window->find<QPlainTextEdit>("txt_feed");
        QVERIFY(comment);
        comment->setPlainText(QString::fromUtf8("老师讲得很好 ok"));
        window->find<QLineEdit>("txt_phone")->setText("13800000000");
        QString said;
        // Arms an answer of 1 for the next message box and captures its text in said.
        testing::answerNextMessageBox(1, &said);
        QTest::mouseClick(window->find<QPushButton>("btn_sure"), Qt::LeftButton);
        QTest::mouseClick(window->find<QPushButton>("btn_sure"), Qt::LeftButton); // waits for the reply
        // Polls for up to 10 seconds until the window is gone, which happens only after a
        // successful reply.
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 10000);
        QCOMPARE(said, QString::fromUtf8("提交成功"));
        // The server records each request it handled, so exactly one feedback request must have
        // been sent.
        const Json::Value requests = testing::AdminClient(m_server).requests("/NPcClient/util/feedback");
        QCOMPARE(requests.size(), 1u);
        const QString query = QString::fromStdString(json::textOf(requests[0], "query"));
        // The Chinese comment travels percent-encoded as UTF-8 in the query string.
        QVERIFY2(query.contains("feedBackContent=%E8%80%81"), qPrintable(query));
        QVERIFY(query.contains("communiNum=13800000000"));
    }

    void aWrongMobileNumberNeverReachesTheService()
    {
        QPointer<CFeedBackWnd> window = new CFeedBackWnd;
        window->showWindow();
        window->find<QPlainTextEdit>("txt_feed")->setPlainText("hello");
        // A number starting with "12" is refused locally. The box is shown, the window stays open
        // and the phone field gets focus.
        window->find<QLineEdit>("txt_phone")->setText("12800000000");
        QString text;
        testing::answerNextMessageBox(1, &text);
        QTest::mouseClick(window->find<QPushButton>("btn_sure"), Qt::LeftButton);
        QCOMPARE(text, QString::fromUtf8("手机号码格式错误!"));
        QVERIFY(!window.isNull());
        QCOMPARE(window->focusWidget(), window->find<QLineEdit>("txt_phone"));
        QCOMPARE(testing::AdminClient(m_server).requests("/NPcClient/util/feedback").size(),
                 1u); // the earlier one
        window->close();
    }

    void theCommentStopsAt200Characters()
    {
        QPointer<CFeedBackWnd> window = new CFeedBackWnd;
        window->showWindow();
        auto *comment = window->find<QPlainTextEdit>("txt_feed");
        // The limit counts characters, not bytes, so 150 Chinese characters leave 50.
        comment->setPlainText(QString(150, QChar(u'字')));
        QCOMPARE(window->find<QLabel>("lab_tip")->text(), QString::fromUtf8("还可以输入50字"));
        // 201 characters are cut to 200 and the tip drops to 0.
        comment->setPlainText(QString(201, 'a'));
        QCOMPARE(comment->toPlainText().size(), 200);
        QCOMPARE(window->find<QLabel>("lab_tip")->text(), QString::fromUtf8("还可以输入0字"));
        window->close();
    }

    void anEmptyFormIsRefusedWithAMessage()
    {
        QPointer<CFeedBackWnd> window = new CFeedBackWnd;
        window->showWindow();
        // A comment of only whitespace counts as empty, the same as no text.
        for (const char *comment : {"", " \n\t "}) {
            window->find<QPlainTextEdit>("txt_feed")->setPlainText(QString::fromLatin1(comment));
            QString said;
            testing::answerNextMessageBox(1, &said);
            QTest::mouseClick(window->find<QPushButton>("btn_sure"), Qt::LeftButton);
            QCOMPARE(said, QString::fromUtf8("请输入您的意见"));
            QVERIFY(!window.isNull());
            QCOMPARE(window->focusWidget(), window->find<QPlainTextEdit>("txt_feed"));
        }
        QCOMPARE(testing::AdminClient(m_server).requests("/NPcClient/util/feedback").size(), 1u); // the first test's
        window->close();
    }

    void feedbackKeys()
    {
        QPointer<CFeedBackWnd> window = new CFeedBackWnd;
        window->showWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *comment = window->find<QPlainTextEdit>("txt_feed");
        comment->setFocus();
        // Return is consumed by the comment field as a newline, so no message box may appear.
        QTest::keyClick(comment, Qt::Key_Return); // a new line in the comment, nothing sent
        QCOMPARE(comment->toPlainText(), QStringLiteral("\n"));
        QVERIFY(CMessageBoxWnd::current() == nullptr);

        auto *mobile = window->find<QLineEdit>("txt_phone");
        mobile->setFocus();
        QString said;
        testing::answerNextMessageBox(1, &said);
        QTest::keyClick(mobile, Qt::Key_Return); // submits: this form is refused
        QCOMPARE(said, QString::fromUtf8("请输入您的意见"));

        // Escape closes the window from any field.
        QTest::keyClick(mobile, Qt::Key_Escape);
        QTRY_VERIFY(window.isNull());
    }

    void escClosesAbout()
    {
        QPointer<CAboutWnd> window = new CAboutWnd;
        window->showWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The key goes to the focused widget if there is one, otherwise to the window itself.
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window.data(), Qt::Key_Escape);
        QTRY_VERIFY(window.isNull());
    }

    // What a user who chose English sees where the client builds texts itself.
    void builtTextsInEnglish()
    {
        QTranslator english;
        QVERIFY(english.load(QStringLiteral(":/i18n/kelo_en.qm")));
        QCoreApplication::installTranslator(&english);
        // Sunday 13 December, 18:30. at(day, hour) gives that month's day at hour:05.
        const QDateTime sunday(QDate(2026, 12, 13), QTime(18, 30));
        const auto at = [](int day, int hour) {
            return QDateTime(QDate(2026, 12, day), QTime(hour, 5)).toMSecsSinceEpoch();
        };
        // The 13th is today, the 12th is yesterday and the 11th is two days ago. The 9th is four
        // days back and is named by its weekday. Weekday 1 is Monday and 7 is Sunday.
        const QStringList shown = {tray::soundMenuLabel(true), tray::soundMenuLabel(false),
                                   conversationTime(at(13, 9), sunday), conversationTime(at(12, 9), sunday),
                                   conversationTime(at(11, 9), sunday), conversationTime(at(9, 14), sunday),
                                   weekdayName(1), weekdayName(7)};
        // Removed before the comparison, because a failing QCOMPARE returns at once and would
        // leave a translator on the stack that is about to be destroyed.
        QCoreApplication::removeTranslator(&english);
        QCOMPARE(shown, (QStringList {"Sound off", "Sound on", "Today 09:05", "Yesterday 09:05",
                                      "2 days ago 09:05", "Wednesday 14:05", "Monday", "Sunday"}));
    }

    void aboutShowsTheVersionAndOpensTheAgreement()
    {
        QPointer<CAboutWnd> window = new CAboutWnd;
        window->showWindow();
        QCOMPARE(window->find<QLabel>("lab_version")->text(),
                 QString::fromUtf8("软件版本：V") + CUserManager::localVersion());
        m_opener.urls.clear();
        // The agreement link is built on the SSO domain with the ticket, user id and target path.
        // The path may appear encoded or not.
        QTest::mouseClick(window->find<QPushButton>("btn_user_protocol"), Qt::LeftButton);
        QCOMPARE(m_opener.urls.size(), size_t(1));
        const QString opened = m_opener.urls[0].toString(QUrl::FullyEncoded);
        QVERIFY2(opened.startsWith(QString::fromStdString(m_server.baseUrl())
                                   + "sso/uc/pc-op-web?tc=TK-test&ud=10001&rl="),
                 qPrintable(opened));
        QVERIFY(opened.contains("web%2Finfo%2Fuserhttp") || opened.contains("web/info/userhttp"));
        window->close();
    }
};

int main(int argc, char **argv)
{
    // The skin and the control registry must be in place before any test window is built.
    QApplication app(argc, argv);
    ui::skin::install(app);
    controls::registerControls();
    MainWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowsTest.moc"
