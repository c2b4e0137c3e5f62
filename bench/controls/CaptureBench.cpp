// The screenshot tool on a 2560 × 1440 screen: from the shortcut (the tool is created, which freezes the
// desktop) to the frozen picture painted in its full-screen window (goal: under 150 ms); closing the window
// afterwards is not timed. The anchor is the
// least the same job needs: one QScreen::grabWindow shown in a plain full-screen window.
//
// The screen is an Xvfb server of that size when xvfb-run is installed (the bench runs itself under it), so
// that the grab is a real X11 one; otherwise the offscreen platform with one screen of that size.

#include "bench/Timing.h"
#include "controls/capture/CScrCaptureWnd.h"
#include "platform/ui/Skin.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr QSize kScreen(2560, 1440);
constexpr const char *kChildVariable = "KELO_CAPTURE_BENCH_CHILD";

// Counts the paints a widget gets.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Runs `change` and returns once the widget has painted (and so flushed) after it.
void painted(QWidget &widget, const std::function<void()> &change)
{
    PaintCounter counter(&widget);
    change();
    const QDeadlineTimer deadline(5000);
    while (counter.paints == 0 && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::processEvents();
}

void showPainted(QWidget &widget, const std::function<void()> &show) { painted(widget, show); }

QWidget *g_desktop = nullptr; // what the tool freezes

double millisSince(QElapsedTimer &timer)
{
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    return ms;
}

// This process's processor time so far: what the machine's load does not inflate (the X server's share is not
// in it).
double cpuMillis()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The times of one way from the shortcut to the shown picture, each run split into making the window (the
// grab included) and showing it until it has painted; closing it afterwards is not part of the way.
struct Phases
{
    std::vector<double> made, shown, total, cpu;

    template<typename Window>
    void run(const std::function<std::unique_ptr<Window>()> &make, const std::function<void(Window &)> &show)
    {
        QElapsedTimer timer;
        timer.start();
        const double cpuAtStart = cpuMillis();
        std::unique_ptr<Window> window = make();
        made.push_back(millisSince(timer));
        showPainted(*window, [&] { show(*window); });
        shown.push_back(millisSince(timer));
        total.push_back(made.back() + shown.back());
        cpu.push_back(cpuMillis() - cpuAtStart);
        painted(*g_desktop, [&window] { window.reset(); }); // the desktop redrawn before the next run

    }
};

void captureShown(Phases &phases)
{
    phases.run<CScrCaptureWnd>([] { return std::make_unique<CScrCaptureWnd>(); },
                               [](CScrCaptureWnd &capture) { capture.showCapture(); });
}

void bareGrabShown(Phases &phases)
{
    phases.run<QLabel>(
        [] {
            auto label = std::make_unique<QLabel>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
            label->setPixmap(QGuiApplication::primaryScreen()->grabWindow(0));
            label->setGeometry(QGuiApplication::primaryScreen()->geometry());
            return label;
        },
        [](QLabel &label) { label.show(); });
}

int runUnderXvfb(const QString &xvfbRun, int argc, char **argv)
{
    QStringList args {QStringLiteral("-a"), QStringLiteral("-s"),
                      QStringLiteral("-screen 0 %1x%2x24").arg(kScreen.width()).arg(kScreen.height()),
                      QString::fromLocal8Bit(argv[0])};
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(xvfbRun, args);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        return 1;
    return child.exitCode();
}

// The offscreen platform with one screen of the size to measure.
void useOffscreenOfSize(const QTemporaryDir &dir)
{
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QStringLiteral(R"({"screens":[{"name":"bench","x":0,"y":0,"width":%1,"height":%2,)"
                                  R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
                       .arg(kScreen.width())
                       .arg(kScreen.height())
                       .toUtf8());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toUtf8());
}

} // namespace

using kelo::bench::medianMillis;

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet(kChildVariable)) {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (!xvfbRun.isEmpty())
            return runUnderXvfb(xvfbRun, argc, argv);
    }
    QTemporaryDir dir;
    if (!qEnvironmentVariableIsSet(kChildVariable))
        useOffscreenOfSize(dir);
    QApplication app(argc, argv);
    kelo::ui::skin::install(app);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // Something on the desktop to grab.
    QLabel desktop(QStringLiteral("青禾直播课堂"));
    desktop.setGeometry(QRect(QPoint(0, 0), screen));
    desktop.setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #47c88a,"
                                         " stop:1 #3894e4); font-size: 120px;"));
    showPainted(desktop, [&desktop] { desktop.show(); });
    g_desktop = &desktop;

    // The tool's own grab must show what Qt's does.
    const QImage qtGrab = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (kelo::capture::grabDesktop().image != qtGrab.convertToFormat(QImage::Format_RGB32)) {
        std::printf("the tool's picture of the desktop differs from the platform's grab\n");
        return 1;
    }
    Phases warmUp; // fonts, style sheets, the X11 connection's buffers
    captureShown(warmUp);
    bareGrabShown(warmUp);
    Phases capture;
    Phases bare;
    for (int i = 0; i < 11; ++i) {
        captureShown(capture);
        bareGrabShown(bare);
    }
    const double grab = medianMillis(11, [] { kelo::capture::grabDesktop(); });
    std::printf("screenshot tool on %s %dx%d, shortcut to frozen picture shown: %.1f ms (goal < 150 ms)\n",
                qPrintable(QGuiApplication::platformName()), screen.width(), screen.height(), median(capture.total));
    std::printf("  made (the grab included): %.1f ms, shown until painted: %.1f ms; the grab alone: %.1f ms;"
                " processor time of this process: %.1f ms\n",
                median(capture.made), median(capture.shown), grab, median(capture.cpu));
    std::printf("  anchor, one grab shown in a plain full-screen window: %.1f ms (made %.1f, shown %.1f, processor"
                " %.1f); ratio %.2f\n",
                median(bare.total), median(bare.made), median(bare.shown), median(bare.cpu),
                median(capture.total) / median(bare.total));
    return 0;
}
