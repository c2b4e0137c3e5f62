// Window construction costs, with building the same widgets in code as the anchor:
//   - the message box: construct, fill and show;
//   - a window of 200 controls loaded from a .ui layout vs the same tree built in code (goal: within 1.5x);
// and the peak memory of the screenshot driver (argument 1: its path).

#include "controls/CMessageBoxWnd.h"
#include "controls/Controls.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/Skin.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// buildInCode and layoutOf200 both read this count, so the .ui tree and the tree built in code
// always have the same 40 rows.
constexpr int rows = 40; // 5 controls a row: 200 controls

// Median wall time in microseconds of `rounds` runs.
double medianMicros(int rounds, const std::function<void()> &run)
{
    // The median is the element at size / 2 after sorting. With 15 rounds that is index 7, the
    // eighth fastest; with 30 rounds it is index 15, the upper of the two middle values.
    // nsecsElapsed divided by 1000 gives microseconds.
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Writes a .ui document for a 900×1600 root whose vertical layout holds 40 horizontal rows. Each
// row holds two labels, a line edit, a check box and an 80×30 minimum-size button. Every object
// name ends in the row index, so all 200 names are distinct and match the ones buildInCode sets.
QByteArray layoutOf200()
{
    QByteArray xml = R"(<ui version="4.0"><class>Bench_Wnd</class><widget class="QWidget" name="Bench_Wnd">
        <property name="geometry"><rect><x>0</x><y>0</y><width>900</width><height>1600</height></rect></property>
        <layout class="QVBoxLayout" name="ver_main">)";
    // Raw string pieces are joined with the row number n; the names of the row's layout and its
    // five widgets take it as their suffix.
    for (int r = 0; r < rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        xml += R"(<item><layout class="QHBoxLayout" name="hor_)" + n + R"(">
            <item><widget class="QLabel" name="lab_name_)"
            + n + R"("><property name="text"><string>课程名称</string></property></widget></item>
            <item><widget class="QLabel" name="lab_time_)"
            + n + R"("><property name="text"><string>2026-12-13</string></property></widget></item>
            <item><widget class="QLineEdit" name="edit_)"
            + n + R"("/></item>
            <item><widget class="QCheckBox" name="chk_)"
            + n + R"("><property name="text"><string>选择</string></property></widget></item>
            <item><widget class="QPushButton" name="btn_)"
            + n + R"("><property name="text"><string>下载</string></property>
              <property name="minimumSize"><size><width>80</width><height>30</height></size></property></widget></item>
            </layout></item>)";
    }
    // Closes the layout, widget and ui elements that the opening piece left open.
    xml += "</layout></widget></ui>";
    return xml;
}

// Builds the same tree as layoutOf200 in code: the same names, texts, geometry and button minimum
// size. Every widget is created with root as its parent and the row layouts are nested in main, so
// deleting root frees the whole tree.
QWidget *buildInCode()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("Bench_Wnd"));
    root->resize(900, 1600);
    auto *main = new QVBoxLayout(root);
    for (int r = 0; r < rows; ++r) {
        const QString n = QString::number(r);
        auto *row = new QHBoxLayout;
        main->addLayout(row);
        auto *name = new QLabel(QStringLiteral("课程名称"), root);
        name->setObjectName(QStringLiteral("lab_name_") + n);
        auto *time = new QLabel(QStringLiteral("2026-12-13"), root);
        time->setObjectName(QStringLiteral("lab_time_") + n);
        auto *edit = new QLineEdit(root);
        edit->setObjectName(QStringLiteral("edit_") + n);
        auto *check = new QCheckBox(QStringLiteral("选择"), root);
        check->setObjectName(QStringLiteral("chk_") + n);
        auto *button = new QPushButton(QStringLiteral("下载"), root);
        button->setObjectName(QStringLiteral("btn_") + n);
        button->setMinimumSize(80, 30);
        // Adding each widget to a row layout keeps root as its parent, because the row belongs to
        // root's layout.
        for (QWidget *w : std::initializer_list<QWidget *> {name, time, edit, check, button})
            row->addWidget(w);
    }
    return root;
}

// The message box's widgets, built in code with the same roles and texts.
QWidget *messageBoxInCode()
{
    // A frameless, translucent tool window with a 10 px margin around a body that is 340 wide and
    // at least 170 high. The body holds a 40 px title bar with a title and a 40×40 close button,
    // then a 22×22 warning icon aligned to the top beside a read-only frameless text, then an
    // option check box, then two 80×30 buttons pushed right by a stretch.
    auto *window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(10, 10, 10, 10);
    auto *body = new QWidget(window);
    body->setProperty("skin", QStringLiteral("body"));
    body->setFixedWidth(340);
    body->setMinimumHeight(170);
    outer->addWidget(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto *title = new QWidget(body);
    title->setProperty("skin", QStringLiteral("titlebar"));
    title->setFixedHeight(40);
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(QStringLiteral("提示"), title);
    label->setProperty("skin", QStringLiteral("title"));
    auto *close = new QPushButton(title);
    close->setProperty("skin", QStringLiteral("close"));
    close->setFixedSize(40, 40);
    titleRow->addWidget(label);
    titleRow->addWidget(close);
    column->addWidget(title);
    auto *contentRow = new QHBoxLayout;
    auto *icon = new QLabel(body);
    icon->setFixedSize(22, 22);
    icon->setPixmap(kelo::ui::skin::pixmap(QStringLiteral("MessageBox_Wnd_warning.png")));
    auto *text = new QTextEdit(body);
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    text->setPlainText(QStringLiteral("您确定要删除此项吗？"));
    text->setFont(kelo::ui::skin::font(4));
    contentRow->addWidget(icon, 0, Qt::AlignTop);
    contentRow->addWidget(text);
    column->addLayout(contentRow);
    auto *option = new QCheckBox(QStringLiteral("同时删除文件"), body);
    option->setProperty("skin", QStringLiteral("option"));
    column->addWidget(option);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // Each pair is unpacked by a structured binding; the captions are UTF-8 literals and go
    // through fromUtf8, while the ASCII role names go through fromLatin1.
    for (const auto &[caption, role] : {std::pair {"确定", "primary"}, std::pair {"取消", "secondary"}}) {
        auto *button = new QPushButton(QString::fromUtf8(caption), body);
        button->setProperty("skin", QString::fromLatin1(role));
        button->setFixedSize(80, 30);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    return window;
}

// processEvents lets the show, layout and paint events run inside the timed round. Deleting
// afterwards means each round starts with no window left over, so the measured cost includes
// destruction.
void showAndDestroy(QWidget *widget)
{
    widget->show();
    QApplication::processEvents();
    delete widget;
}

// Runs the program with a fresh temporary folder as its single argument, discards its standard
// output, forwards its errors and waits with no time limit. It returns -1 when the exit code is
// non-zero.
long peakKilobytesOf(const QString &program)
{
    QTemporaryDir out;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(program, {out.path()});
    child.waitForFinished(-1);
    if (child.exitCode() != 0)
        return -1;
    rusage usage {};
    // With RUSAGE_CHILDREN, ru_maxrss is the largest peak resident size among the waited-for
    // children of this process, which includes the driver; on Linux it is in KiB.
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kelo::ui::skin::install(app);
    kelo::controls::registerControls();
    const QByteArray xml = layoutOf200();

    // Warm-up: fonts, style sheet, plugins.
    showAndDestroy(buildInCode());
    {
        QBuffer device;
        device.setData(xml);
        kelo::ui::LayoutLoader loader;
        showAndDestroy(loader.loadDevice(&device, QStringLiteral("Bench_Wnd"), nullptr));
    }

    // The tree built in code is timed first; it is the anchor that the loaded layout's time is
    // divided by.
    const double code = medianMicros(15, [] { showAndDestroy(buildInCode()); });
    const double loaded = medianMicros(15, [&xml] {
        // A new buffer and loader are made in every round, so reading the device and creating the
        // loader count in each timing, just as in the warm-up.
        QBuffer device;
        device.setData(xml);
        kelo::ui::LayoutLoader loader;
        showAndDestroy(loader.loadDevice(&device, QStringLiteral("Bench_Wnd"), nullptr));
    });
    const double box = medianMicros(30, [] {
        auto *window = new CMessageBoxWnd;
        window->setContent(true, QStringLiteral("您确定要删除此项吗？"), QStringLiteral("确定"), 3);
        showAndDestroy(window);
    });

    std::printf("200 controls built in code (anchor):   %8.0f us\n", code);
    std::printf("200 controls loaded from a .ui layout: %8.0f us   ratio %.2fx (goal <= 1.5x)\n", loaded,
                loaded / code);
    // The anchor for the message box is timed after the printouts; like the box, it gets 30
    // rounds.
    const double boxCode = medianMicros(30, [] { showAndDestroy(messageBoxInCode()); });
    std::printf("message box widgets built in code (anchor): %5.0f us\n", boxCode);
    std::printf("message box window (layout, fill, show):    %5.0f us   ratio %.2fx\n", box, box / boxCode);
    // The driver's path is optional, and a driver that fails prints a peak of -1.
    if (argc > 1) {
        const long peak = peakKilobytesOf(QString::fromLocal8Bit(argv[1]));
        std::printf("screenshot driver peak memory:        %8ld KiB (largest of its passes)\n", peak);
    }
    return 0;
}
