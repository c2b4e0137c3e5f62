// Every window of the client as a screen reader finds it through Qt's accessibility interface (the tree the
// AT-SPI bridge exports): each control the user can act on has a name and a fitting role, and in the main
// windows Tab walks the controls in reading order.
#include "app/shots/ShotList.h"
#include "chat/ChatWindows.h"
#include "controls/Controls.h"
#include "platform/ui/Skin.h"
#include "platform/ui/SkinWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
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
// such as a text with links, is one stop; an unnamed stop shows its class). A chain that does not come back
// ends in "stuck" (Tab keeps the focus) or "left" (Tab leaves the window).
QStringList tabChain(QWidget *window, QWidget *first)
{
    first->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([first] { return first->hasFocus(); }, 5000))
        return {QStringLiteral("no focus on ") + first->objectName()};
    const auto nameOf = [](const QWidget *w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    };
    QStringList chain {nameOf(first)};
    QWidget *current = first;
    int sameStop = 0;
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(current, Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        if (next == first && current != first)
            return chain;
        if (!next || !window->isAncestorOf(next))
            return chain << QStringLiteral("left");
        if (next != current) {
            chain << nameOf(next);
            sameStop = 0;
        } else if (++sameStop > 20) {
            break;
        }
        current = next;
    }
    return chain.size() == 1 ? chain : chain << QStringLiteral("stuck"); // a window of one stop keeps it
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

// Counts the emissions of one signal of any signature (its arguments are not looked at).
class Counter : public QObject
{
    Q_OBJECT
public:
    int hits = 0;
public slots:
    void hit() { ++hits; }
};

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
        // a control that is enabled once the window's own requests have ended (they fail here: no service)
        QTest::addColumn<QString>("settled");
        // the learning buttons wait for the learning centre (disabled here)
        QTest::newRow("main") << QStringLiteral("Main_Chart_Wnd")
                              << QStringList {"btn_set", "btn_signation", "main_btn_questions", "main_btn_answer",
                                              "list_main_teams"} << QString();
        // the five sections are one stop (the arrow keys go from one to the next), then the class view's header
        // and its tip
        QTest::newRow("learning centre") << QStringLiteral("Class_Wnd")
                                         << QStringList {"opn_learn", "btn_more_class", "opn_class_courses",
                                                         "btn_ref_class", "btn_iknow"}
                                         << QStringLiteral("btn_ref_class");
        // the two sound options are one stop too, and so are the three colour schemes
        QTest::newRow("settings") << QStringLiteral("SystemSet_Wnd")
                                  << QStringList {"close_btn", "opt_open_startup", "opt_out_", "btn_browse",
                                                  "spin_down_count", "spin_down_limit", "opt_resume_down",
                                                  "opt_open_music", "opt_scheme_system", "opt_class_remind",
                                                  "spin_remind_minutes"} << QString();
        // the announcement box and the message box let Tab go on; the composer's tools come before its text
        QTest::newRow("chat") << QStringLiteral("Chart_Wnd")
                              << QStringList {"btn_ann_history", "team_ann", "link_ctr", "msg_list", "btn_face",
                                              "btn_send_image", "btn_send_cut", "btn_history", "rich_send", "btn_send"} << QString();
        QTest::newRow("chat announcements")
            << QStringLiteral("Chart_Wnd-announcements")
            << QStringList {"opt_ann_history", "btn_close_ann_history", "scroll_anns", "ann_rich", "ann_rich",
                            "btn_load_ann_history", "msg_list", "btn_face", "btn_send_image", "btn_send_cut",
                            "btn_history", "rich_send", "btn_send"}
            << QStringLiteral("btn_load_ann_history");
        // a page of tiles is one stop, the row of sets another
        QTest::newRow("faces") << QStringLiteral("Face_Wnd") << QStringList {"btn_emoji", "face"} << QString();
        QTest::newRow("stickers") << QStringLiteral("Face_Wnd-stickers") << QStringList {"btn_sticker", "face"} << QString();
        QTest::newRow("feedback") << QStringLiteral("FeedBack_Wnd") << QStringList {"txt_feed", "txt_phone", "btn_sure"} << QString();
        QTest::newRow("about") << QStringLiteral("AboutUS_Wnd")
                               << QStringList {"btn_logo", "btn_kelo_url", "btn_user_protocol"} << QString();
        QTest::newRow("delete box") << QStringLiteral("MessageBox_Wnd-delete")
                                    << QStringList {"chk_del_file", "msg_btn_yes", "msg_btn_no"} << QString();
        // each bar of the capture tools is one stop, the colours another; the picture keeps its keys
        QTest::newRow("capture") << QStringLiteral("Capture_Wnd-drawing")
                                 << QStringList {"btn_rect", "op_line1", "line_col1", "CScrCaptureWnd"} << QString();
        QTest::newRow("downloads") << QStringLiteral("Class_DownUI-loaded")
                                   << QStringList {"opn_down_loaded", "edt_search", "list_down_loadeds"} << QString();
        QTest::newRow("schedule") << QStringLiteral("Class_Wnd-schedule")
                                  << QStringList {"opn_learn", "btn_left", "btn_right", "btn_export", "til_date_list"} << QString();
        QTest::newRow("class menu") << QStringLiteral("Class_ClassUI_Class_List") << QStringList {"class_name_menu"} << QString();
        QTest::newRow("courses") << QStringLiteral("Class_Course_List")
                                 << QStringList {"opn_class_learn", "btn_audit_class", "list_course"} << QString();
        QTest::newRow("videos") << QStringLiteral("Class_VideoUI")
                                << QStringList {"btn_more_sku", "btn_ref_sku", "til_video_list"} << QString();
        // "load more" after the rows above it
        QTest::newRow("notices") << QStringLiteral("Class_NoteUI-cards")
                                 << QStringList {"rich_note_content_content", "rich_note_content_content",
                                                 "rich_note_content_content", "rich_note_content_content",
                                                 "rich_note_content_content", "btn_class_note_more"} << QString();
        QTest::newRow("homework") << QStringLiteral("Homework_Wnd")
                                  << QStringList {"btn_homwwork_analysis", "btn_wrong_questions", "btn_my_favorites"} << QString();
        QTest::newRow("audit") << QStringLiteral("Class_Audit_Wnd") << QStringList {"btn_cancel", "btn_audit"} << QString();
    }

    void tabFollowsTheReadingOrder()
    {
        QFETCH(QString, shot);
        QFETCH(QStringList, expected);
        QFETCH(QString, settled);
        const std::unique_ptr<QWidget> window = open(*shotNamed(shot));
        QVERIFY(window);
        if (!settled.isEmpty()) {
            auto *control = window->findChild<QWidget *>(settled);
            QVERIFY(control);
            QTRY_VERIFY_WITH_TIMEOUT(control->isEnabled() && control->isVisibleTo(window.get()), 20000);
        }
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

    // A card, tile or painted row that has the focus does its action on Enter or Space, the arrow keys first
    // moving the focus to the card that is meant. `emitter` is the window's class or "delegate" (the focused
    // list's painter), `signal` what the action emits (heard here alone, so that nothing opens).
    void aFocusedCardActsOnEnterOrSpace_data()
    {
        QTest::addColumn<QString>("shot");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("emitter");
        QTest::addColumn<QByteArray>("signal");
        QTest::newRow("emoticon") << QStringLiteral("Face_Wnd") << QStringLiteral("btn_emoji")
                                  << QList<int> {Qt::Key_Right, Qt::Key_Down, Qt::Key_Return}
                                  << QStringLiteral("kelo::chat::CFaceWnd") << QByteArray("emoticonChosen(QString)");
        QTest::newRow("sticker") << QStringLiteral("Face_Wnd-stickers") << QStringLiteral("btn_sticker")
                                 << QList<int> {Qt::Key_Right, Qt::Key_Space} << QStringLiteral("kelo::chat::CFaceWnd")
                                 << QByteArray("stickerChosen(std::string)");
        QTest::newRow("class") << QStringLiteral("Class_ClassUI_Class_List") << QStringLiteral("class_name_menu")
                               << QList<int> {Qt::Key_Down, Qt::Key_Enter} << QStringLiteral("CClassMenuWnd")
                               << QByteArray("classChosen(QString,int)");
        QTest::newRow("course button") << QStringLiteral("Class_Course_List") << QStringLiteral("list_course")
                                       << QList<int> {Qt::Key_Down, Qt::Key_Right, Qt::Key_Space}
                                       << QStringLiteral("delegate")
                                       << QByteArray("clicked(int,kelo::CourseListModel::Button)");
        QTest::newRow("download link") << QStringLiteral("Class_DownUI-loaded") << QStringLiteral("list_down_loadeds")
                                       << QList<int> {Qt::Key_Down, Qt::Key_Right, Qt::Key_Return}
                                       << QStringLiteral("delegate")
                                       << QByteArray("actionClicked(QString,kelo::DownAction)");
    }

    void aFocusedCardActsOnEnterOrSpace()
    {
        QFETCH(QString, shot);
        QFETCH(QString, focus);
        QFETCH(QList<int>, keys);
        QFETCH(QString, emitter);
        QFETCH(QByteArray, signal);
        const std::unique_ptr<QWidget> window = open(*shotNamed(shot));
        QVERIFY(window);
        window->activateWindow();
        QWidget *control = window->findChild<QWidget *>(focus);
        QVERIFY2(control && control->isVisible(), qPrintable(focus));
        QVERIFY(control->focusPolicy() & Qt::TabFocus); // the keyboard reaches it
        QObject *sender = emitter == QLatin1String("delegate") ? static_cast<QObject *>(qobject_cast<QAbstractItemView *>(control)->itemDelegate())
            : window->metaObject()->className() == emitter     ? window.get()
                                                               : window->findChild<QObject *>(emitter);
        QVERIFY(sender);
        Counter counter;
        QObject::disconnect(sender, QByteArray("2" + signal).constData(), nullptr, nullptr); // only what the key asks for
        QVERIFY(QObject::connect(sender, QByteArray("2" + signal).constData(), &counter, SLOT(hit())));
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(QApplication::focusWidget());
        for (int key : keys) {
            QVERIFY2(counter.hits == 0, "acted before Enter or Space");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        }
        QCOMPARE(counter.hits, 1);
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
