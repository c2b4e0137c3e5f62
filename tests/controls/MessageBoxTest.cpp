/*
 * Tests CMessageBoxWnd both through its static ShowMessageBox and through boxes built directly
 * with setContent. showAndAct queues a zero-delay timer before the call, so its action runs once
 * the box is shown. The action finds the open box through CMessageBoxWnd::current() and works on
 * it as a user would. The expected results are 0 for cancel, 1 for confirm and 2 for confirm with
 * the delete-file option checked. The English test runs last because the translator it installs
 * stays for the rest of the process.
 */
#include "controls/CMessageBoxWnd.h"
#include "controls/Controls.h"
#include "platform/ui/Skin.h"
#include "platform/ui/Translator.h"
#include "platform/ui/Translucency.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>

namespace {

// Runs the static helper; `act` works on the box while it is shown, as a user would. A box that `act` left
// open ends with -1.
int showAndAct(bool deleteOption, int iconType, const std::function<void(CMessageBoxWnd &)> &act,
               const QString &text = QStringLiteral("您确定要删除此项吗？"))
{
    // A zero-delay timer fires only once the event loop runs, which happens while ShowMessageBox
    // has the box open.
    QTimer::singleShot(0, [act] {
        // A QPointer lets the guard see null if the box is deleted while the action runs.
        const QPointer<CMessageBoxWnd> box = CMessageBoxWnd::current();
        // The guard also runs when a QVERIFY fails and returns early from the lambda, so a failed
        // check cannot leave the box waiting for an answer.
        const auto endIfOpen = qScopeGuard([box] {
            if (box && box->isVisible())
                box->done(-1);
        });
        QVERIFY(box);
        QVERIFY(box->isVisible());
        act(*box);
    });
    return CMessageBoxWnd::ShowMessageBox(deleteOption, text, QStringLiteral("确定"), nullptr, iconType);
}

void click(CMessageBoxWnd &box, const char *name)
{
    QTest::mouseClick(box.find<QPushButton>(QString::fromLatin1(name)), Qt::LeftButton);
}

void check(CMessageBoxWnd &box)
{
    // Clicks at (8,8), where the indicator sits, rather than at the centre, which may fall outside
    // the box and its label.
    QTest::mouseClick(box.find<QCheckBox>(QStringLiteral("chk_del_file")), Qt::LeftButton, {}, QPoint(8, 8));
}

} // namespace

class MessageBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kelo::ui::skin::install(*qApp);
        kelo::controls::registerControls();
    }

    void results()
    {
        QCOMPARE(showAndAct(true, 3,
                            [](CMessageBoxWnd &box) {
                                check(box);
                                click(box, "btn_close");
                            }),
                 0); // the close cross cancels even with the option checked
        QCOMPARE(showAndAct(true, 3,
                            [](CMessageBoxWnd &box) {
                                check(box);
                                click(box, "msg_btn_no");
                            }),
                 0);
        // Confirming without the option gives 1.
        QCOMPARE(showAndAct(true, 3, [](CMessageBoxWnd &box) { click(box, "msg_btn_yes"); }), 1);
        QCOMPARE(showAndAct(true, 3,
                            [](CMessageBoxWnd &box) {
                                check(box);
                                click(box, "msg_btn_yes");
                            }),
                 2);
        // The option only counts when it is offered.
        QCOMPARE(showAndAct(false, 0,
                            [](CMessageBoxWnd &box) {
                                // The option is hidden when not offered; checking it in code must
                                // still give 1, not 2.
                                QVERIFY(box.find<QCheckBox>(QStringLiteral("chk_del_file"))->isHidden());
                                box.find<QCheckBox>(QStringLiteral("chk_del_file"))->setChecked(true);
                                click(box, "msg_btn_yes");
                            }),
                 1);
        // Closing the window counts as cancel, and afterwards current() reports no open box.
        QCOMPARE(showAndAct(false, 0, [](CMessageBoxWnd &box) { box.close(); }), 0);
        QVERIFY(CMessageBoxWnd::current() == nullptr);
    }

    void keyboardAnswers_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("Esc cancels") << false << int(Qt::Key_Escape) << 0;
        QTest::newRow("Esc cancels with the option checked") << true << int(Qt::Key_Escape) << 0;
        QTest::newRow("Enter confirms") << false << int(Qt::Key_Return) << 1;
        QTest::newRow("keypad Enter confirms with the option") << true << int(Qt::Key_Enter) << 2;
    }
    void keyboardAnswers()
    {
        QFETCH(bool, checked);
        QFETCH(int, key);
        QFETCH(int, expected);
        const int result = showAndAct(true, 3, [checked, key](CMessageBoxWnd &box) {
            // Key clicks only reach an active window.
            QVERIFY(QTest::qWaitForWindowActive(&box));
            if (checked)
                check(box);
            // Sends the key to the focused child as real input would, falling back to the box
            // itself.
            QWidget *focus = box.focusWidget() ? box.focusWidget() : &box;
            // Key_Enter carries KeypadModifier, as a real keypad key would.
            QTest::keyClick(focus, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        });
        QCOMPARE(result, expected);
    }

    void aBoxThatOnlyInformsHasOneButton_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("0 error") << 0 << false;
        QTest::newRow("4 notice") << 4 << false;
        QTest::newRow("1 information, may offer something") << 1 << true;
        QTest::newRow("2 question") << 2 << true;
        QTest::newRow("3 warning") << 3 << true;
    }
    void aBoxThatOnlyInformsHasOneButton()
    {
        QFETCH(int, type);
        QFETCH(bool, cancel);
        // Types 0 and 4 show only the confirm button; types 1 to 3 also offer cancel.
        showAndAct(false, type, [cancel](CMessageBoxWnd &box) {
            QVERIFY(box.find<QPushButton>(QStringLiteral("msg_btn_yes"))->isVisible());
            QCOMPARE(box.find<QPushButton>(QStringLiteral("msg_btn_no"))->isVisible(), cancel);
            click(box, "msg_btn_yes");
        });
    }

    void withoutCompositingTheEdgeIsTheGreyBorder()
    {
        // Compositing is reported off only while the box is built and given its content, then
        // reset with an empty function so later tests are unaffected.
        kelo::ui::setTranslucencyCheck([] { return false; });
        CMessageBoxWnd box;
        box.setContent(false, QStringLiteral("剩余空间不足!"), QStringLiteral("确定"), 0);
        kelo::ui::setTranslucencyCheck({});
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // 340x170 is the base size for short text.
        QCOMPARE(box.size(), QSize(340, 170));
        const QImage shown = box.grab().toImage();
        const QColor border(0xcc, 0xcc, 0xcc);
        for (const QPoint corner : {QPoint(0, 0), QPoint(shown.width() - 1, shown.height() - 1)})
            QCOMPARE(shown.pixelColor(corner), border);
        // One pixel in from the left border, the white body starts.
        QCOMPARE(shown.pixelColor(1, 80), QColor(Qt::white)); // the body right inside it
    }

    void boxShowsCallerTextsAsPlainText()
    {
        // Markup-like text must appear literally and never be interpreted.
        const QString text = QStringLiteral("<b>群公告</b> & <a href='x'>链接</a>");
        showAndAct(
            true, 4,
            [text](CMessageBoxWnd &box) {
                QCOMPARE(box.find<QTextEdit>(QStringLiteral("msg_content"))->toPlainText(), text);
                QCOMPARE(box.find<QPushButton>(QStringLiteral("msg_btn_yes"))->text(),
                         QStringLiteral("确定"));
                QVERIFY(box.find<QCheckBox>(QStringLiteral("chk_del_file"))->isVisible());
                QCOMPARE(box.find<QLabel>(QStringLiteral("lab_title"))->text(), QStringLiteral("提示"));
                click(box, "msg_btn_no");
            },
            text);

        // The confirm button shows the caller's text for type 1 too.
        CMessageBoxWnd box;
        box.setContent(false, QStringLiteral("x"), QStringLiteral("立即支付"), 1);
        QCOMPARE(box.find<QPushButton>(QStringLiteral("msg_btn_yes"))->text(), QStringLiteral("立即支付"));
    }

    void icons_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("picture");
        QTest::newRow("0 error") << 0 << "MessageBox_Wnd_error.png";
        QTest::newRow("1 information") << 1 << "MessageBox_Wnd_infor.png";
        QTest::newRow("2 question") << 2 << "MessageBox_Wnd_question.png";
        QTest::newRow("3 warning") << 3 << "MessageBox_Wnd_warning.png";
        QTest::newRow("4 information too") << 4 << "MessageBox_Wnd_infor.png";
        // An unknown type keeps the icon the layout already has.
        QTest::newRow("other: the layout's icon") << 9 << "MessageBox_Wnd_infor.png";
    }
    void icons()
    {
        QFETCH(int, type);
        QFETCH(QString, picture);
        CMessageBoxWnd box;
        box.setContent(false, QStringLiteral("提示"), QStringLiteral("确定"), type);
        auto *icon = box.find<QLabel>(QStringLiteral("msg_image"));
        const QImage shown = icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        // Loads the expected picture at the label's device pixel ratio, so both images have the
        // same resolution on high-DPI screens.
        const QImage expected = kelo::ui::skin::pixmap(picture, icon->devicePixelRatioF())
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown, expected);
    }

    void longTextWrapsWithoutScrollBar()
    {
        // The repeated sentence forces many lines, and the 80-character run with no break point
        // tests wrapping inside a word.
        const QString text = QString(QStringLiteral("升级失败，请到官网下载最新版本。")).repeated(12)
            + QStringLiteral("https://example.com/") + QString(80, QLatin1Char('a'));
        CMessageBoxWnd box;
        box.setContent(false, text, QStringLiteral("确定"), 4);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto *content = box.find<QTextEdit>(QStringLiteral("msg_content"));
        QCOMPARE(content->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // QTRY is used because the scroll range settles only after the box has been laid out.
        QTRY_VERIFY(content->verticalScrollBar()->maximum() == 0); // everything fits, nothing to scroll
        QCOMPARE(content->horizontalScrollBar()->maximum(), 0);
        // The box grew instead: the whole text area shows, above the buttons, inside the body.
        QVERIFY(box.body()->height() > 170);
        QCOMPARE(box.body()->width(), 340);
        QVERIFY(content->height() >= content->document()->size().height());
        const auto *yes = box.find<QPushButton>(QStringLiteral("msg_btn_yes"));
        const int textBottom = content->mapTo(box.body(), QPoint(0, content->height())).y();
        QVERIFY(textBottom <= yes->mapTo(box.body(), QPoint(0, 0)).y());
        QVERIFY(yes->mapTo(box.body(), QPoint(0, yes->height())).y() <= box.body()->height());
        QCOMPARE(yes->height(), 30);

        CMessageBoxWnd shortBox;
        shortBox.setContent(false, QStringLiteral("剩余空间不足!"), QStringLiteral("确定"), 0);
        // Short text keeps the base size.
        QCOMPARE(shortBox.body()->size(), QSize(340, 170));
    }

    void dragsFromAnywhere()
    {
        CMessageBoxWnd box;
        box.setContent(false, QStringLiteral("文件已删除或移动位置!"), QStringLiteral("确定"), 0);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto *content = box.find<QTextEdit>(QStringLiteral("msg_content"));
        // The text area uses the skin's default font size in pixels.
        QCOMPARE(content->font().pixelSize(), kelo::ui::skin::defaultFont().size);
        const QPoint start = box.pos();
        const QPoint onText = content->mapTo(&box, content->rect().center());
        // The press starts on the text area, not the title, and the box must move by exactly the
        // drag offset.
        QTest::mousePress(&box, Qt::LeftButton, {}, onText);
        QTest::mouseMove(&box, onText + QPoint(-20, 10));
        QTest::mouseRelease(&box, Qt::LeftButton, {}, onText + QPoint(-20, 10));
        QCOMPARE(box.pos(), start + QPoint(-20, 10));
    }

    // Last: the translator stays installed.
    void englishLayoutTexts()
    {
        // installTranslator returns the language it installed.
        QCOMPARE(kelo::ui::installTranslator(*qApp, QStringLiteral("en")), QStringLiteral("en"));
        CMessageBoxWnd box;
        box.setContent(true, QStringLiteral("x"), QStringLiteral("OK"), 3);
        QCOMPARE(box.find<QLabel>(QStringLiteral("lab_title"))->text(), QStringLiteral("Notice"));
        QCOMPARE(box.find<QCheckBox>(QStringLiteral("chk_del_file"))->text(),
                 QStringLiteral("Delete the file too"));
        QCOMPARE(box.find<QPushButton>(QStringLiteral("msg_btn_no"))->text(), QStringLiteral("Cancel"));
        QCOMPARE(box.find<QPushButton>(QStringLiteral("btn_close"))->toolTip(), QStringLiteral("Close"));
    }
};

QTEST_MAIN(MessageBoxTest)
#include "MessageBoxTest.moc"
