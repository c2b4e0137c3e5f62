/*
 * Exercises the skin UI layer through Qt Test: building windows from named layouts and reporting
 * faults while doing so, the order in which a control tag is resolved, window size and flags taken
 * from layout properties with an optional shadow margin, keyboard handling for dialogs, button
 * grids and painted rows, name-based notifications, click debounce, modal exec, dragging and
 * maximise, skin fonts and pictures, image spec parsing and language choice. initTestCase installs
 * the skin on the application before any other slot runs, and the font checks depend on that.
 * TestWindow and TestView record every Notification they get, so tests can assert on what reached
 * which object. Two slots start helper executables, whose paths come from build macros, and judge
 * them only by exit status and output.
 */
#include "platform/ui/SkinWindow.h"
#include "platform/ui/ClickDebounce.h"
#include "platform/ui/ControlRegistry.h"
#include "platform/ui/KeyboardReach.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/Skin.h"
#include "platform/ui/SkinImage.h"
#include "platform/ui/Translator.h"
#include "platform/ui/Translucency.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace kelo::ui;

// Registers ImageSpec with the meta-type system so it can be a QTest data column and be read back
// with QFETCH in imageSpecs.
Q_DECLARE_METATYPE(kelo::ui::ImageSpec)

namespace {

// A distinct QWidget subclass, so a dynamic_cast can show that con_custom came from the window's
// own createControl and not from a generic widget.
class TestTag : public QWidget
{
public:
    using QWidget::QWidget;
};

// Window under test for most slots; it loads Test_Window and keeps a log of everything it was
// notified about.
class TestWindow : public SkinWindow
{
    Q_OBJECT
public:
    using SkinWindow::SkinWindow;
    // Every notification in the order received; notify still forwards each one to the base class,
    // so the base handling goes on as usual.
    QList<Notification> seen;
    // Counted in initWindow; layoutPropertiesShapeTheWindow expects 1 after create has been called
    // twice.
    int initCalls = 0;

protected:
    QString layoutName() const override { return QStringLiteral("Test_Window"); }
    // Window-level tag hook: only TestTagUI is answered here, and nullptr leaves every other tag
    // to the next resolver.
    QWidget *createControl(const QString &tag, QWidget *parent) override
    {
        return tag == QLatin1String("TestTagUI") ? new TestTag(parent) : nullptr;
    }
    void initWindow() override { ++initCalls; }
    void notify(const Notification &n) override
    {
        seen << n;
        SkinWindow::notify(n);
    }
};

// Turns off the system move, so the window follows a caption drag itself and emits dragFinished
// when the button is released.
class OwnDragWindow : public TestWindow
{
    Q_OBJECT
protected:
    // False makes the drag run inside this window, which windowsThatFollowTheirOwnDragSeeItEnd
    // needs in order to observe the end of the drag.
    bool systemMove() const override { return false; }
};

// View with its own Test_Row layout; notify only records and does not forward, so a test can tell
// the view's notifications apart from the window's.
class TestView : public SkinView
{
    Q_OBJECT
public:
    using SkinView::SkinView;
    QList<Notification> seen;

protected:
    QString layoutName() const override { return QStringLiteral("Test_Row"); }
    void notify(const Notification &n) override { seen << n; }
};

// Its layout contains an unknown tag, so create must fail and exec must return 0 without showing
// anything.
class BrokenWindow : public SkinWindow
{
    Q_OBJECT
protected:
    QString layoutName() const override { return QStringLiteral("Test_Unknown"); }
};

// Builds a minimal Designer .ui document: one root QWidget whose QVBoxLayout holds a single widget
// of class tag named con_x; extra is pasted inside that widget element, for example a property.
// For tag "X" and no extra, the item reads <widget class="X" name="con_x"></widget>.
QByteArray uiWith(const QString &tag, const QString &extra = {})
{
    return QStringLiteral(R"(<ui version="4.0"><class>T</class><widget class="QWidget" name="T">
        <layout class="QVBoxLayout" name="l"><item><widget class="%1" name="con_x">%2</widget></item></layout>
        </widget></ui>)")
        .arg(tag, extra)
        .toUtf8();
}

// True when any notification in list matches both the type and the control name, in any position.
bool hasNotification(const QList<Notification> &list, Notify type, const QString &name)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const Notification &n) { return n.type == type && n.name == name; });
}

} // namespace

class SkinWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Leaves strict mode off in this process, so a layout fault is reported as a warning here
        // instead of ending the run.
        qunsetenv("KELO_UI_STRICT"); // these tests look at the reports themselves
        // Installs the skin application-wide; skinFontAndPictures later expects the application
        // font and scroll bar metrics that this sets.
        skin::install(*qApp);
    }

    void unknownTagFailsLoudly()
    {
        // ignoreMessage must be set before the warning is produced; the pattern needs the tag and
        // the control name in a single message.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("NoSuchTagUI.*con_unknown"));
        LayoutLoader loader;
        // With a null parent the loader returns null for the whole layout instead of a partly
        // built tree, and lists the fault in errors().
        QWidget *root = loader.loadLayout(QStringLiteral("Test_Unknown"), nullptr);
        QVERIFY(root == nullptr);
        QVERIFY(loader.errors().join(' ').contains("NoSuchTagUI"));

        // A window built on such a layout does not come up half-empty.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("NoSuchTagUI"));
        BrokenWindow window;
        // create fails for the same unknown tag, and exec then returns 0 at once instead of
        // showing an empty window.
        QVERIFY(!window.create());
        QCOMPARE(window.exec(), 0);
    }

    // Strict mode ends the process, so it can only be observed from a separate executable run
    // under a modified environment.
    void strictModeStopsAtTheFirstFault()
    {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELO_UI_STRICT"), QStringLiteral("1"));
        probe.setProcessEnvironment(env);
        // KELO_STRICT_PROBE is a build macro holding the probe's path; each run is given 30000 ms
        // before waitForFinished gives up.
        probe.start(QStringLiteral(KELO_STRICT_PROBE), {});
        QVERIFY(probe.waitForFinished(30000));
        // With the variable set, the probe must die (CrashExit) after writing the unknown tag to
        // stderr.
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
        QVERIFY(probe.readAllStandardError().contains("NoSuchTagUI"));

        env.remove(QStringLiteral("KELO_UI_STRICT")); // otherwise: reported, and the process goes on
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(KELO_STRICT_PROBE), {});
        QVERIFY(probe.waitForFinished(30000));
        // The same probe without the variable must finish normally with exit code 0.
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
    }

    // A layout class the loader does not know makes the whole load fail, even though its only
    // child is a plain QLabel.
    void unknownLayoutKindFails()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("FlowLayout"));
        const QByteArray ui = R"(<ui version="4.0"><class>T</class><widget class="QWidget" name="T">
            <layout class="FlowLayout" name="flow_tiles"><item><widget class="QLabel" name="lab_a"/></item></layout>
            </widget></ui>)";
        QBuffer device;
        device.setData(ui);
        LayoutLoader loader;
        QVERIFY(loader.loadDevice(&device, QStringLiteral("flow"), nullptr) == nullptr);
    }

    // The registry maps RegisteredUI to a QLabel, but this loader's hook returns a QPushButton for
    // it, so with the hook present con_x must be a button.
    void tagsAreAnsweredByWindowThenRegistryThenQt()
    {
        ControlRegistry::add(QStringLiteral("RegisteredUI"),
                             [](QWidget *parent) { return new QLabel(parent); });
        LayoutLoader loader([](const QString &tag, QWidget *parent) -> QWidget * {
            return tag == QLatin1String("RegisteredUI") ? new QPushButton(parent) : nullptr;
        });
        QBuffer device;
        device.setData(uiWith(QStringLiteral("RegisteredUI")));
        // The root has no parent, so unique_ptr owns and deletes it when the test returns.
        std::unique_ptr<QWidget> root(loader.loadDevice(&device, QStringLiteral("hooked"), nullptr));
        QVERIFY(root);
        QVERIFY(root->findChild<QPushButton *>(QStringLiteral("con_x")));

        // A loader without a hook falls through to the registry, so the same tag now gives a
        // QLabel.
        LayoutLoader plain;
        QBuffer second;
        second.setData(
            uiWith(QStringLiteral("RegisteredUI"),
                   QStringLiteral(R"(<property name="skinFont" stdset="0"><number>4</number></property>)")));
        std::unique_ptr<QWidget> other(plain.loadDevice(&second, QStringLiteral("registry"), nullptr));
        QVERIFY(other);
        auto *label = other->findChild<QLabel *>(QStringLiteral("con_x"));
        QVERIFY(label);
        // A skinFont property of 4 gives a 14 px font in the skin's family, against the 12 px
        // application default checked in skinFontAndPictures.
        QCOMPARE(label->font().pixelSize(), 14);
        QCOMPARE(label->font().family(), QStringLiteral("微软雅黑"));
    }

    // A failed find warns with the window class, the layout name and the control name;
    // findOptional returns null without a warning.
    void missingControlIsReportedWithWindowAndName()
    {
        TestWindow window;
        QVERIFY(window.create());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("TestWindow.*Test_Window.*lab_nothing"));
        QVERIFY(window.find<QLabel>(QStringLiteral("lab_nothing")) == nullptr);
        // A control of another kind counts as missing too.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("btn_ok.*QLabel"));
        QVERIFY(window.find<QLabel>(QStringLiteral("btn_ok")) == nullptr);
        QVERIFY(window.findOptional<QLabel>(QStringLiteral("lab_nothing")) == nullptr); // no report
        QVERIFY(window.find<QPushButton>(QStringLiteral("btn_ok")));
        // The untyped find returns a QWidget pointer; con_custom is the TestTag made by
        // createControl.
        QVERIFY(window.find(QStringLiteral("con_custom"))->inherits("QWidget"));
        QVERIFY(dynamic_cast<TestTag *>(window.find(QStringLiteral("con_custom"))));
    }

    void layoutPropertiesShapeTheWindow()
    {
        TestWindow window;
        QVERIFY(window.create());
        // A second create still succeeds but does not run initWindow again, as initCalls shows.
        QVERIFY(window.create()); // once only
        QCOMPARE(window.initCalls, 1);
        QCOMPARE(window.windowTitle(), QStringLiteral("测试窗口"));
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground)); // room for the shadow
        // The margin around the body is derived from the width: the layout asks for 300 wide, so a
        // window 320 wide means a margin of 10, a size of 320x220, a minimum of 270x170 and a
        // maximum of 420x320.
        const int shadow = (window.width() - 300) / 2;
        QVERIFY(shadow > 0);
        QCOMPARE(window.size(), QSize(300 + 2 * shadow, 200 + 2 * shadow));
        QCOMPARE(window.minimumSize(), QSize(250 + 2 * shadow, 150 + 2 * shadow));
        QCOMPARE(window.maximumSize(), QSize(400 + 2 * shadow, 300 + 2 * shadow));
        // The layout gives the title label a 16 px bold font.
        QCOMPARE(window.find<QLabel>(QStringLiteral("lab_title"))->font().pixelSize(), 16);
        QVERIFY(window.find<QLabel>(QStringLiteral("lab_title"))->font().bold());

        // Changing the kind or the topmost flag replaces only the window type bits and adds the
        // stays-on-top hint; the frameless hint stays.
        window.setKind(SkinWindow::Kind::Tool);
        window.setTopmost(true);
        QVERIFY((window.windowFlags() & Qt::WindowType_Mask) == Qt::Tool);
        QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        window.setKind(SkinWindow::Kind::Popup);
        QVERIFY((window.windowFlags() & Qt::WindowType_Mask) == Qt::Popup);
    }

    void shadowOnlyWhereTheWindowSystemShowsTranslucency()
    {
        // setTranslucencyCheck replaces the detection; when it answers false there is no
        // translucent background and no margin, so size and limits are exactly the layout's.
        setTranslucencyCheck([] { return false; }); // X11 without a compositing manager
        {
            TestWindow window;
            QVERIFY(window.create());
            QVERIFY(!window.testAttribute(Qt::WA_TranslucentBackground));
            QCOMPARE(window.size(), QSize(300, 200)); // no margin: the body is the whole window
            QCOMPARE(window.minimumSize(), QSize(250, 150));
        }
        setTranslucencyCheck([] { return true; });
        {
            TestWindow window;
            QVERIFY(window.create());
            QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
            QVERIFY(window.width() > 300);
        }
        // An empty function puts the default detection back, so later slots are not affected by
        // this override.
        setTranslucencyCheck({});
    }

    // The real check, on an X server of its own: no compositing manager, then one.
    void translucencyOnX11FollowsTheCompositingManager()
    {
#ifndef KELO_TRANSLUCENCY_PROBE
        QSKIP("built without libxcb");
#else
        // Looks Xvfb up on PATH; without it the slot is skipped instead of failing.
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            QSKIP("no Xvfb");
        QProcess server;
        // -displayfd 1 makes Xvfb write its display number to stdout once it accepts clients;
        // -nolisten tcp keeps it off the network.
        server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")});
        // Waits until that line arrives or the server has stopped, so a server that cannot start
        // does not hang the test.
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine() || server.state() == QProcess::NotRunning, 30000);
        // The display number without its newline; if it is empty, the server's stderr becomes the
        // failure message.
        const QByteArray display = server.readLine().trimmed();
        QVERIFY2(!display.isEmpty(), server.readAllStandardError().constData());
        // Runs the translucency probe on that display with the xcb platform; a timeout or crash
        // returns a string that cannot match either expected answer.
        const auto probe = [&display](const QStringList &arguments) {
            QProcess process;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            process.setProcessEnvironment(env);
            process.start(QStringLiteral(KELO_TRANSLUCENCY_PROBE), arguments);
            if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
                return QByteArray("crashed or hung");
            return process.readAllStandardOutput().trimmed();
        };
        // With no arguments the probe must report 0, and with --own-cm it must report 1.
        QCOMPARE(probe({}), QByteArray("translucency: 0"));
        QCOMPARE(probe({QStringLiteral("--own-cm")}), QByteArray("translucency: 1"));
        server.terminate();
        QVERIFY(server.waitForFinished(10000));
#endif
    }

    void keysPressTheLayoutsButtons()
    {
        TestWindow window;
        QVERIFY(window.create());
        QStringList pressed;
        window.onClick(QStringLiteral("btn_ok"), [&] { pressed << QStringLiteral("ok"); });
        window.onClick(QStringLiteral("btn_cancel"), [&] { pressed << QStringLiteral("cancel"); });
        window.showWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *edit = window.find<QLineEdit>(QStringLiteral("edit_user"));
        auto *note = window.find<QPlainTextEdit>(QStringLiteral("txt_note"));
        auto *cancel = window.find<QPushButton>(QStringLiteral("btn_cancel"));
        // Sets focus first, so that each key reaches the given widget and the window judges it by
        // that focus.
        const auto press = [](QWidget *focus, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
            focus->setFocus();
            QTest::keyClick(focus, key, modifiers);
        };

        // Traced: Return and keypad Enter in the line edit give ok twice, Esc gives cancel, Return
        // in the note inserts a newline, Esc in the note and Return on the focused cancel button
        // each give cancel, and Ctrl+Esc and Shift+Return give nothing, five presses in all.
        press(edit, Qt::Key_Return); // a one-line field: the default button
        press(edit, Qt::Key_Enter, Qt::KeypadModifier);
        press(edit, Qt::Key_Escape);
        press(note, Qt::Key_Return); // a multi-line field keeps its Enter
        press(note, Qt::Key_Escape); // but not Esc
        press(cancel, Qt::Key_Return); // the focused button, not the default one
        press(edit, Qt::Key_Escape, Qt::ControlModifier); // not a plain Esc
        press(edit, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(pressed, (QStringList {"ok", "ok", "cancel", "cancel", "cancel"}));
        // The single newline is the one from Return in the multi-line field; no other key reached
        // it as text.
        QCOMPARE(note->toPlainText(), QStringLiteral("\n"));

        pressed.clear();
        // A disabled default button and a hidden cancel button are not pressed by Return or Esc.
        window.find<QPushButton>(QStringLiteral("btn_ok"))->setEnabled(false);
        cancel->hide();
        press(edit, Qt::Key_Return);
        press(edit, Qt::Key_Escape);
        QVERIFY(pressed.isEmpty()); // a disabled or hidden button is not pressed
    }

    // A grid of buttons is one Tab stop: the arrows walk it (skipping what cannot be pressed, stopping at the
    // edges), Enter and Space press the focused button, and Tab comes back to the button last used.
    void arrowKeysWalkAGridOfButtons()
    {
        QWidget window;
        auto *before = new QLineEdit(&window);
        auto *tiles = new QWidget(&window);
        auto *grid = new QGridLayout(tiles);
        std::vector<QAbstractButton *> buttons;
        QStringList pressed;
        // Button i sits at row i / 3, column i % 3, so button 4 is in the middle of the second
        // row.
        for (int i = 0; i < 6; ++i) { // 3 columns, 2 rows
            auto *button = new QPushButton(QString::number(i), tiles);
            button->setObjectName(QString::number(i));
            connect(button, &QPushButton::clicked, [&pressed, i] { pressed << QString::number(i); });
            grid->addWidget(button, i / 3, i % 3);
            buttons.push_back(button);
        }
        auto *after = new QLineEdit(&window);
        after->setObjectName(QStringLiteral("after"));
        auto *column = new QVBoxLayout(&window);
        column->addWidget(before);
        column->addWidget(tiles);
        column->addWidget(after);
        // ArrowKeyGrid is given the buttons in row-major order and the column count, so Down from
        // button 0 moves 3 places to button 3.
        auto *keys = new ArrowKeyGrid(buttons, 3, tiles);
        // Disabled after the grid was built; the walk must still skip it, so what can be pressed
        // is judged when a key arrives.
        buttons[4]->setEnabled(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Empty when nothing has focus, so the comparisons fail instead of crashing.
        const auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
        const auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };

        before->setFocus();
        key(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("0"));
        key(Qt::Key_Left); // the edge: the focus stays in the grid
        key(Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("0"));
        key(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("3"));
        // Right from 3 would land on the disabled 4, so the focus goes on to 5; Return then
        // presses 5.
        key(Qt::Key_Right); // 4 is disabled
        QCOMPARE(focused(), QStringLiteral("5"));
        key(Qt::Key_Return);
        key(Qt::Key_Home);
        QCOMPARE(focused(), QStringLiteral("0"));
        // End goes to the last button, 5, and Space presses it, which makes two presses of 5.
        key(Qt::Key_End);
        key(Qt::Key_Space);
        QCOMPARE(pressed, (QStringList {"5", "5"}));
        // The grid is a single Tab stop: Tab leaves it for the next field, and Backtab comes back
        // to button 5, the one last used.
        key(Qt::Key_Tab); // one stop: on to the next control
        QCOMPARE(focused(), QStringLiteral("after"));
        key(Qt::Key_Backtab); // back to the button last used
        QCOMPARE(focused(), QStringLiteral("5"));
        QCOMPARE(keys->current(), buttons[5]);
    }

    // Painted rows with several actions: Left and Right pick an action of the current row (only those it offers
    // now), Enter and Space work it; a row without actions leaves the keys to the view.
    void arrowKeysPickAnActionOfAPaintedRow()
    {
        QStringListModel rows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        QListView view;
        view.setModel(&rows);
        // Captured by reference, so changing it later changes what row b offers while the test is
        // running.
        QList<int> offeredByB {2, 5}; // row "b" offers actions 2 and 5, "c" none
        QStringList worked;
        // RowActionKeys is given the view, a function listing the actions a row offers, and a
        // function that runs one action on a row.
        auto *keys = new RowActionKeys(
            &view,
            [&](const QModelIndex &index) {
                return index.row() == 0 ? QList<int> {1, 2, 3} : index.row() == 1 ? offeredByB : QList<int> {};
            },
            [&](const QModelIndex &index, int action) { worked << QStringLiteral("%1:%2").arg(index.data().toString()).arg(action); });
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.setFocus();
        view.setCurrentIndex(rows.index(0));
        // Row a starts marked on its first offered action, 1.
        QCOMPARE(keys->marked(rows.index(0)), 1);
        // Traced: Right, Right moves the mark to 3, a third Right stays on 3, Return runs a:3,
        // Left goes to 2, Space runs a:2.
        QTest::keyClick(&view, Qt::Key_Right);
        QTest::keyClick(&view, Qt::Key_Right);
        QTest::keyClick(&view, Qt::Key_Right); // the last one stays
        QTest::keyClick(&view, Qt::Key_Return);
        QTest::keyClick(&view, Qt::Key_Left);
        QTest::keyClick(&view, Qt::Key_Space);
        // Down is not taken by the keys, so the view moves to row 1 itself.
        QTest::keyClick(&view, Qt::Key_Down); // the view's own key: the next row
        QCOMPARE(view.currentIndex().row(), 1);
        // The chosen action 2 carries over, since row b offers it too; Right then moves to 5 and
        // Space runs b:5.
        QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier); // action 2 is chosen and row b offers it
        QTest::keyClick(&view, Qt::Key_Right);
        QTest::keyClick(&view, Qt::Key_Space);
        offeredByB = {7};
        // After the offer becomes {7}, the marked 5 is gone, so the row's first action, 7, is run.
        QTest::keyClick(&view, Qt::Key_Return); // 5 is gone: the row's first
        QTest::keyClick(&view, Qt::Key_Down);
        // Row c offers nothing, so it has no mark (-1) and Return runs no action.
        QTest::keyClick(&view, Qt::Key_Return); // row c offers nothing
        QCOMPARE(keys->marked(rows.index(2)), -1);
        QCOMPARE(worked, (QStringList {"a:3", "a:2", "b:2", "b:5", "b:7"}));
    }

    void notificationsReachTheWindowByName()
    {
        TestWindow window;
        QVERIFY(window.create());
        int clicks = 0;
        window.onClick(QStringLiteral("btn_ok"), [&] { ++clicks; });
        // A programmatic click reaches the callback registered by name with onClick.
        window.find<QPushButton>(QStringLiteral("btn_ok"))->click();
        QCOMPARE(clicks, 1);

        // Toggling the check box is reported as SelectChanged with its name and the new checked
        // state.
        window.find<QCheckBox>(QStringLiteral("chk_option"))->click();
        const auto toggled = std::find_if(window.seen.begin(), window.seen.end(), [](const Notification &n) {
            return n.type == Notify::SelectChanged;
        });
        QVERIFY(toggled != window.seen.end());
        QCOMPARE(toggled->name, QStringLiteral("chk_option"));
        QVERIFY(toggled->checked);

        auto *edit = window.find<QLineEdit>(QStringLiteral("edit_user"));
        // Typing reports TextChanged, and Return in the field is reported separately as Return.
        QTest::keyClicks(edit, QStringLiteral("ab"));
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(hasNotification(window.seen, Notify::TextChanged, QStringLiteral("edit_user")));
        QVERIFY(hasNotification(window.seen, Notify::Return, QStringLiteral("edit_user")));

        auto *list = window.find<QListWidget>(QStringLiteral("list_items"));
        list->addItems({QStringLiteral("a"), QStringLiteral("b")});
        // Choosing row 1 is reported as ItemSelect with index 1.
        list->setCurrentRow(1);
        const auto select = std::find_if(window.seen.begin(), window.seen.end(),
                                         [](const Notification &n) { return n.type == Notify::ItemSelect; });
        QVERIFY(select != window.seen.end());
        QCOMPARE(select->name, QStringLiteral("list_items"));
        QCOMPARE(select->index, 1);

        // A view built in code whose model comes after it was routed.
        auto *view = new QListView(window.body());
        view->setObjectName(QStringLiteral("list_later"));
        window.attachControls(view);
        QStringListModel model({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
        view->setModel(&model);
        window.attachControls(view);
        view->setCurrentIndex(model.index(2));
        QVERIFY(hasNotification(window.seen, Notify::ItemSelect, QStringLiteral("list_later")));
        QCOMPARE(window.seen.last().index, 2);

        // Rows loaded later report to the same window.
        QWidget *row = window.loadItem(QStringLiteral("Test_Row"), window.body());
        QVERIFY(row);
        row->findChild<QPushButton *>(QStringLiteral("btn_row"))->click();
        QVERIFY(hasNotification(window.seen, Notify::Click, QStringLiteral("btn_row")));

        // A named timer with id 1132 and interval 5; QTRY_VERIFY waits until a Timer notification
        // for con_custom has arrived.
        window.setNotifyTimer(QStringLiteral("con_custom"), 1132, 5);
        QTRY_VERIFY(hasNotification(window.seen, Notify::Timer, QStringLiteral("con_custom")));
        window.killNotifyTimer(QStringLiteral("con_custom"), 1132);
        // The timer notification carries the timer id as its index.
        QCOMPARE(window.seen.last().index, 1132);
    }

    void viewsInsideAWindowHandleTheirOwnControls()
    {
        TestWindow window;
        QVERIFY(window.create());
        auto *view = new TestView(window.body());
        // A view inside the window is not created on construction, but once the window is shown.
        QVERIFY(!view->isCreated());
        window.showWindow(); // showing creates the view
        QTRY_VERIFY(view->isCreated());
        // Attaching the body again does not pass the view's controls to the window; their clicks
        // still go to the view alone.
        window.attachControls(window.body()); // the window does not take the view's controls over
        view->find<QPushButton>(QStringLiteral("btn_row"))->click();
        QVERIFY(hasNotification(view->seen, Notify::Click, QStringLiteral("btn_row")));
        QVERIFY(!hasNotification(window.seen, Notify::Click, QStringLiteral("btn_row")));
    }

    void focusNotifications()
    {
        TestWindow window;
        // showWindow is called here without an earlier create, and the layout's controls can be
        // found afterwards.
        window.showWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *edit = window.find<QLineEdit>(QStringLiteral("edit_user"));
        edit->setFocus();
        QTRY_VERIFY(hasNotification(window.seen, Notify::SetFocus, QStringLiteral("edit_user")));
        window.find<QCheckBox>(QStringLiteral("chk_option"))->setFocus();
        // Moving the focus to the check box reports KillFocus for the line edit that lost it.
        QTRY_VERIFY(hasNotification(window.seen, Notify::KillFocus, QStringLiteral("edit_user")));
    }

    void clickDebounceHoldsTheButtonOffBriefly()
    {
        TestWindow window;
        QVERIFY(window.create());
        int clicks = 0;
        // The third argument turns on debounce: after a click the button is disabled for a short
        // time.
        window.onClick(
            QStringLiteral("btn_ok"), [&] { ++clicks; }, true);
        auto *button = window.find<QPushButton>(QStringLiteral("btn_ok"));
        button->click();
        button->click(); // ignored: disabled
        QCOMPARE(clicks, 1);
        QVERIFY(!button->isEnabled());
        // The button is enabled again on its own within 2000 ms, and the next click counts.
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 2000);
        button->click();
        QCOMPARE(clicks, 2);

        // holdOff on a button that is deleted at once; the 150 ms wait lets the pending re-enable
        // fire, and it must not touch the deleted button.
        auto *gone = new QPushButton;
        holdOff(gone);
        delete gone; // the pending re-enable must not touch it
        QTest::qWait(150);
    }

    void modalRunReturnsTheResultWithoutBlocking()
    {
        QWidget owner;
        owner.resize(600, 400);
        owner.move(100, 80);
        owner.show();
        // The owner is the parent, which exec uses for window modality and for centring.
        TestWindow window(&owner);
        QVERIFY(window.create());
        // done(7) ends exec with result 7.
        window.onClick(QStringLiteral("btn_ok"), [&] { window.done(7); });
        bool otherTimerRan = false;
        // A zero timer that runs during exec shows that exec keeps the event loop going instead of
        // blocking it.
        QTimer::singleShot(0, [&] { otherTimerRan = true; });
        // While exec runs: the window is visible, window-modal and centred on its owner; then the
        // click ends it.
        QTimer::singleShot(20, [&] {
            QVERIFY(window.isVisible());
            QCOMPARE(window.windowModality(), Qt::WindowModal);
            QCOMPARE(window.frameGeometry().center(), owner.frameGeometry().center());
            window.find<QPushButton>(QStringLiteral("btn_ok"))->click();
        });
        QCOMPARE(window.exec(), 7);
        QVERIFY(otherTimerRan);
        QVERIFY(!window.isVisible());

        QTimer::singleShot(20, [&] { window.close(); });
        // A window closed by any means other than done makes exec return 0.
        QCOMPARE(window.exec(), 0); // closed any other way
    }

    void centresOnTheScreenWithoutOwner()
    {
        TestWindow window;
        QVERIFY(window.create());
        window.centerOverOwner();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // With no owner, the window is centred in the available area of the primary screen,
        // allowing one pixel for odd sizes.
        QVERIFY((window.frameGeometry().center() - area.center()).manhattanLength() <= 1);
    }

    void captionDragMovesTheWindow()
    {
        TestWindow window;
        window.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint start = window.pos();
        QWidget *body = window.body();
        // Inside the caption strip, away from its inset ends; the label does not take the press.
        const QPoint grab = body->mapTo(&window, QPoint(150, 20));
        QTest::mousePress(&window, Qt::LeftButton, {}, grab);
        QTest::mouseMove(&window, grab + QPoint(30, 15));
        QTest::mouseRelease(&window, Qt::LeftButton, {}, grab + QPoint(30, 15));
        // The window moves by exactly the drag offset, (30, 15).
        QCOMPARE(window.pos(), start + QPoint(30, 15));

        // Below the caption nothing moves.
        const QPoint below = body->mapTo(&window, QPoint(150, 120));
        const QPoint before = window.pos();
        QTest::mousePress(&window, Qt::LeftButton, {}, below);
        QTest::mouseMove(&window, below + QPoint(30, 15));
        QTest::mouseRelease(&window, Qt::LeftButton, {}, below + QPoint(30, 15));
        QCOMPARE(window.pos(), before);
    }

    void windowsThatFollowTheirOwnDragSeeItEnd()
    {
        OwnDragWindow window;
        window.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy finished(&window, &SkinWindow::dragFinished);
        const QPoint grab = window.body()->mapTo(&window, QPoint(150, 20));
        QTest::mousePress(&window, Qt::LeftButton, {}, grab);
        QTest::mouseMove(&window, grab + QPoint(5, 0));
        // dragFinished is not emitted while moving, only once on release.
        QCOMPARE(finished.count(), 0);
        QTest::mouseRelease(&window, Qt::LeftButton, {}, grab + QPoint(5, 0));
        QCOMPARE(finished.count(), 1);
    }

    void maximiseSwapsTheCaptionButtons()
    {
        TestWindow window;
        window.showWindow();
        auto *maxButton = window.find<QPushButton>(QStringLiteral("maxbtn"));
        auto *restoreButton = window.find<QPushButton>(QStringLiteral("restorebtn"));
        QVERIFY(maxButton->isVisible() && !restoreButton->isVisible());
        // Maximise hides the max button and shows the restore button; QTRY waits for the window
        // system to apply the state.
        maxButton->click();
        QTRY_VERIFY(window.isMaximized());
        QTRY_VERIFY(!maxButton->isVisible() && restoreButton->isVisible());
        restoreButton->click();
        QTRY_VERIFY(!window.isMaximized());
    }

    void skinFontAndPictures()
    {
        // The application font set by skin::install: the skin's family at 12 px.
        QCOMPARE(QApplication::font().family(), QStringLiteral("微软雅黑"));
        QCOMPARE(QApplication::font().pixelSize(), 12);
        // "微软雅黑" resolves to an installed CJK face that has Chinese glyphs.
        const QFontInfo resolved(skin::font(2));
        QVERIFY2(resolved.family().contains("CJK") || resolved.family().contains("Hei"),
                 qPrintable(resolved.family()));
        // The resolved font must have a glyph for this Chinese character.
        QVERIFY(QFontMetrics(skin::font(2)).inFont(QChar(0x63d0))); // 提

        const QPixmap normal = skin::pixmap(QStringLiteral("Default_header.png"));
        // A scale of 2.0 gives a pixmap with twice the pixels and a device pixel ratio of 2, so it
        // paints at the same logical size.
        const QPixmap sharp = skin::pixmap(QStringLiteral("Default_header.png"), 2.0);
        QVERIFY(!normal.isNull());
        QCOMPARE(sharp.size(), normal.size() * 2);
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        // A name with a backslash path separator is found, and a name with no picture is not.
        QVERIFY(skin::hasImage(QStringLiteral("session\\dev_pc.png")));
        QVERIFY(!skin::hasImage(QStringLiteral("No_Such_Picture.png")));
        QScrollBar bar(Qt::Vertical);
        bar.ensurePolished();
        // After polishing, the skin gives a vertical scroll bar a width of 8.
        QCOMPARE(bar.sizeHint().width(), 8); // the default vertical scroll bar
    }

    void imageSpecs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ImageSpec>("expected");
        // Surrounding spaces are trimmed, and a bare name gives a spec with no rectangle and no
        // margins.
        QTest::newRow("bare name") << " Default_msg_img.png "
                                   << ImageSpec {QStringLiteral("Default_msg_img.png"), {}, {}};
        // dest is read as left, top, right, bottom: 2,15,24,35 gives width 24 - 2 = 22 and height
        // 35 - 15 = 20, so QRect(2, 15, 22, 20).
        QTest::newRow("dest") << "file='Class_Course_PPT_Complate_nor.png' dest='2,15,24,35'"
                              << ImageSpec {QStringLiteral("Class_Course_PPT_Complate_nor.png"),
                                            QRect(2, 15, 22, 20),
                                            {}};
        // corner gives the four margins in the order written.
        QTest::newRow("corner") << "file='Msg_Bubble_Left.png' corner='20,16,12,12'"
                                << ImageSpec {
                                       QStringLiteral("Msg_Bubble_Left.png"), {}, QMargins(20, 16, 12, 12)};
        // A dest with only three numbers is dropped, and the file name is kept.
        QTest::newRow("bad numbers ignored")
            << "file='x.png' dest='1,2,3'" << ImageSpec {QStringLiteral("x.png"), {}, {}};
    }
    void imageSpecs()
    {
        QFETCH(QString, text);
        QFETCH(ImageSpec, expected);
        QCOMPARE(parseImageSpec(text), expected);
    }

    void buttonPicturesAreDrawnWhereTheyBelong()
    {
        QWidget host;
        auto *button = new QPushButton(&host);
        button->setGeometry(0, 0, 40, 40);
        // Four specs are given; the first places the error picture with dest 10,12,32,34, the
        // second is a bare name, and the last two are empty.
        setButtonImages(button,
                        {QStringLiteral("file='MessageBox_Wnd_error.png' dest='10,12,32,34'"),
                         QStringLiteral("MessageBox_Wnd_infor.png"),
                         {},
                         {}});
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage shown = button->grab().toImage();
        const QImage picture = skin::pixmap(QStringLiteral("MessageBox_Wnd_error.png")).toImage();
        // The red disc of the error picture starts at (10, 12); the corner of the button stays empty.
        QCOMPARE(shown.pixelColor(10 + 11, 12 + 11), picture.pixelColor(11, 11));
        QVERIFY(shown.pixelColor(3, 3) != picture.pixelColor(11, 11));

        auto *panel = new QWidget(&host);
        panel->setGeometry(50, 0, 80, 40);
        // A background stretched with corner margins; the middle pixel must show the picture's
        // fill, and QTRY_COMPARE waits until the panel has been painted.
        setBackgroundImage(panel, QStringLiteral("file='Msg_Bubble_Left_green.png' corner='20,16,12,12'"));
        QTRY_COMPARE(panel->grab().toImage().pixelColor(40, 20), QColor(0x47, 0xc8, 0x8a));
    }

    void languageChoice_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("unknown");
        const auto row = [](const char *name, const char *arg, const char *locale, const char *expected,
                            bool unknown) {
            QTest::newRow(name) << QString::fromLatin1(arg) << QString::fromLatin1(locale)
                                << QString::fromLatin1(expected) << unknown;
        };
        // Rules traced by the rows: an argument wins over the locale, its region and letter case
        // are ignored, an unknown argument falls back to the locale, and a locale that is neither
        // Chinese nor English gives zh.
        row("system zh", "", "zh_CN", "zh", false);
        row("system en", "", "en_US", "en", false);
        row("other locale", "", "de_DE", "zh", false);
        row("arg wins", "en", "zh_CN", "en", false);
        row("arg zh over en locale", "zh", "en_GB", "zh", false);
        row("arg with region", "en_GB", "zh_CN", "en", false);
        row("arg in capitals", "EN", "zh_CN", "en", false);
        row("unknown arg: the system's", "fr", "en_US", "en", true);
        row("unknown arg on a Chinese system", "english", "zh_CN", "zh", true);
    }
    void languageChoice()
    {
        QFETCH(QString, arg);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        QFETCH(bool, unknown);
        QCOMPARE(pickLanguage(arg, locale), expected);
        // Only an unknown argument produces a message, and that message quotes the argument.
        const QString message = unknownLanguageMessage(arg);
        QCOMPARE(!message.isEmpty(), unknown);
        QVERIFY(!unknown || message.contains(QLatin1Char('"') + arg + QLatin1Char('"')));
        const QStringList commandLine = {QStringLiteral("kelo"), QStringLiteral("--lang"), arg};
        // languageArgument returns the value after --lang; with no such flag it returns an empty
        // string, which equals the empty arg of the first rows.
        QCOMPARE(languageArgument(arg.isEmpty() ? QStringList {QStringLiteral("kelo")} : commandLine), arg);
    }

    void englishTranslationIsEmbedded()
    {
        // installTranslator returns the language it installed, and the English strings are then
        // served without any file next to the program.
        QCOMPARE(installTranslator(*qApp, QStringLiteral("en")), QStringLiteral("en"));
        QCOMPARE(QCoreApplication::translate("MessageBox_Wnd", "同时删除文件"),
                 QStringLiteral("Delete the file too"));
        QCOMPARE(QCoreApplication::translate("MessageBox_Wnd", "取消"), QStringLiteral("Cancel"));
    }
};

// QTEST_MAIN creates the QApplication and runs every private slot; the moc include is needed
// because Q_OBJECT classes are defined in this file.
QTEST_MAIN(SkinWindowTest)
#include "SkinWindowTest.moc"
