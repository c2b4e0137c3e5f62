// The screenshot tool on a 2560 × 1440 screen: from the shortcut (the tool is created, which freezes the
// desktop) to the frozen picture painted in its full-screen window (goal: under 150 ms). The anchor is the
// least the same job needs: one QScreen::grabWindow shown in a plain full-screen window.
//
// The screen is an Xvfb server of that size when xvfb-run is installed (the bench runs itself under it), so
// that the grab is a real X11 one; otherwise the offscreen platform with one screen of that size.

#include "bench/Timing.h"
#include "controls/capture/CScrCaptureWnd.h"
#include "platform/ui/Skin.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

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

// Shows the widget and returns once it has painted (and so flushed) the first time.
void showPainted(QWidget &widget, const std::function<void()> &show)
{
    PaintCounter counter(&widget);
    show();
    const QDeadlineTimer deadline(5000);
    while (counter.paints == 0 && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::processEvents();
}

void captureShown()
{
    CScrCaptureWnd capture;
    showPainted(capture, [&capture] { capture.showCapture(); });
}

void bareGrabShown()
{
    QLabel label(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    label.setPixmap(QGuiApplication::primaryScreen()->grabWindow(0));
    label.setGeometry(QGuiApplication::primaryScreen()->geometry());
    showPainted(label, [&label] { label.show(); });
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

    captureShown(); // warm-up: fonts, style sheets, the X11 connection's buffers
    bareGrabShown();
    const double capture = medianMillis(11, captureShown);
    const double bare = medianMillis(11, bareGrabShown);
    const double grab = medianMillis(11, [] { kelo::capture::grabDesktop(); });
    std::printf("screenshot tool on %s %dx%d, shortcut to frozen picture shown: %.1f ms (goal < 150 ms)\n",
                qPrintable(QGuiApplication::platformName()), screen.width(), screen.height(), capture);
    std::printf("  the grab alone: %.1f ms\n", grab);
    std::printf("  anchor, one grab shown in a plain full-screen window: %.1f ms; ratio %.2f\n", bare, capture / bare);
    return 0;
}
