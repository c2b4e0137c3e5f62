// Every window of the client as a screen reader finds it through Qt's accessibility interface (the tree the
// AT-SPI bridge exports): each control the user can act on has a name and a fitting role, and in the main
// windows Tab walks the controls in reading order.
#include "app/shots/ShotList.h"
#include "chat/ChatWindows.h"
#include "controls/Controls.h"
#include "platform/ui/Skin.h"
#include "platform/ui/SkinWindow.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

namespace {

bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::HotkeyField:
        return true;
    default:
        return false;
    }
}

QString describe(QAccessibleInterface *node)
{
    QObject *object = node->object();
    QString name = object ? object->objectName() : QString();
    if (object && name.isEmpty())
        name = QString::fromLatin1(object->metaObject()->className());
    return QStringLiteral("%1 (role 0x%2)").arg(name.isEmpty() ? QStringLiteral("?") : name).arg(int(node->role()), 0, 16);
}

// The shown controls a user can act on that have no name.
void findUnnamed(QAccessibleInterface *node, QStringList &unnamed, int depth = 0)
{
    if (!node || depth > 60 || node->state().invisible)
        return;
    const QAccessible::State state = node->state();
    const bool readOnlyText = node->role() == QAccessible::EditableText && state.readOnly; // a message to read
    if (isInteractive(node->role()) && !state.disabled && !readOnlyText && node->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << describe(node);
    for (int i = 0; i < node->childCount(); ++i)
        findUnnamed(node->child(i), unnamed, depth + 1);
}

// Widgets a user acts on that the tree shows with a role that tells a screen reader nothing.
void findWithoutRole(QWidget *window, QStringList &wrong)
{
    for (QWidget *control : window->findChildren<QWidget *>()) {
        const bool interactive = qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control)
            || qobject_cast<QComboBox *>(control)
            || (qobject_cast<QTextEdit *>(control) && !static_cast<QTextEdit *>(control)->isReadOnly());
        const bool partOfASpinBox = qobject_cast<QAbstractSpinBox *>(control->parentWidget());
        if (!interactive || partOfASpinBox || !control->isVisibleTo(window))
            continue;
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(control);
        if (!node || node->role() == QAccessible::NoRole || node->role() == QAccessible::Client)
            wrong << control->objectName();
    }
}

// The Tab chain from `first` until it comes back, by object name (a control that keeps the focus for a few Tabs,
// such as a text with links, is one stop).
QStringList tabChain(QWidget *window, QWidget *first)
{
    first->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([first] { return first->hasFocus(); }, 5000))
        return {QStringLiteral("no focus on ") + first->objectName()};
    QStringList chain {first->objectName()};
    QWidget *current = first;
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(current, Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        if (next == first || !next || !window->isAncestorOf(next))
            break;
        if (next != current)
            chain << next->objectName();
        current = next;
    }
    return chain;
}

std::unique_ptr<QWidget> open(const kelo::shots::Shot &shot)
{
    std::unique_ptr<QWidget> widget = shot.make();
    if (auto *window = qobject_cast<kelo::ui::SkinWindow *>(widget.get()); window && !window->create())
        return nullptr;
    widget->show();
    QApplication::processEvents();
    return widget;
}

const kelo::shots::Shot *shotNamed(const QString &name)
{
    for (const kelo::shots::Shot &shot : kelo::shots::allShots()) {
        if (shot.name == name)
            return &shot;
    }
    return nullptr;
}

} // namespace

class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kelo::ui::skin::install(*qApp);
        kelo::controls::registerControls();
        kelo::chat::ChatWindows::registerControls();
    }

    // Every window in the states `make shots` photographs.
    void everyControlHasANameAndARole_data()
    {
        QTest::addColumn<QString>("shot");
        for (const kelo::shots::Shot &shot : kelo::shots::allShots()) {
            if (shot.name != QLatin1String("Controls_Gallery") && shot.name != QLatin1String("Skin_Pictures"))
                QTest::newRow(qPrintable(shot.name)) << shot.name;
        }
    }

    void everyControlHasANameAndARole()
    {
        QFETCH(QString, shot);
        const std::unique_ptr<QWidget> window = open(*shotNamed(shot));
        QVERIFY(window);
        QStringList unnamed;
        findUnnamed(QAccessible::queryAccessibleInterface(window.get()), unnamed);
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("without a name: ") + unnamed.join(QStringLiteral(", "))));
        QStringList wrong;
        findWithoutRole(window.get(), wrong);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("without a role: ") + wrong.join(QStringLiteral(", "))));
    }

    // Tab from the first control of each main window walks it in reading order and comes back.
    void tabFollowsTheReadingOrder_data()
    {
        QTest::addColumn<QString>("shot");
        QTest::addColumn<QStringList>("expected");
        // the learning buttons wait for the learning centre (disabled here)
        QTest::newRow("main") << QStringLiteral("Main_Chart_Wnd")
                              << QStringList {"btn_set", "btn_signation", "main_btn_questions", "main_btn_answer",
                                              "list_main_teams"};
        // the five sections are one stop; the arrow keys go from one to the next
        QTest::newRow("learning centre") << QStringLiteral("Class_Wnd") << QStringList {"opn_learn"};
        // the two sound options are one stop too
        QTest::newRow("settings") << QStringLiteral("SystemSet_Wnd")
                                  << QStringList {"close_btn", "opt_open_startup", "opt_out_", "btn_browse",
                                                  "spin_down_count", "spin_down_limit", "opt_resume_down",
                                                  "opt_open_music", "opt_class_remind", "spin_remind_minutes"};
    }

    void tabFollowsTheReadingOrder()
    {
        QFETCH(QString, shot);
        QFETCH(QStringList, expected);
        const std::unique_ptr<QWidget> window = open(*shotNamed(shot));
        QVERIFY(window);
        window->activateWindow();
        QWidget *first = nullptr;
        for (QWidget *w = window->nextInFocusChain(); w && w != window.get(); w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window.get()) && w->isEnabled()) {
                first = w;
                break;
            }
        }
        QVERIFY2(first, "nothing to reach with Tab");
        QCOMPARE(tabChain(window.get(), first).join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QAccessible::setActive(true);
    AccessibilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AccessibilityTest.moc"
