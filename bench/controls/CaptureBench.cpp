// The screenshot tool on a 2560 × 1440 X11 screen (an Xvfb server of that size; the bench runs itself under
// xvfb-run): from the shortcut (the tool is created, which freezes the desktop) to the frozen picture visible
// on the screen (goal: under 150 ms). "Visible" is read back from the screen: a thread with an X connection
// of its own watches sample points of the screen, and the time is that of the first look from which on they
// show what the tool has finally painted there (the shaded frozen picture, which the desktop itself never
// shows). Closing the window afterwards is not timed. Each run also checks that the tool froze what the
// desktop showed and that the screen shows, everywhere, what the tool painted.
//
// The anchor is the least the same job needs: one QScreen::grabWindow, shaded, shown in a plain full-screen
// window, timed the same way.
//
// Under the desktop lie 30 plain windows with a child each, as a desktop's frames and clients: the tool lists
// them for its window highlighting, and that listing is timed on its own too.

#include "bench/Timing.h"
#include "controls/capture/CScrCaptureWnd.h"
#include "platform/ui/Skin.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr QSize kScreen(2560, 1440);
constexpr const char *kChildVariable = "KELO_CAPTURE_BENCH_CHILD";
constexpr int kRuns = 11;

double millisBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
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

// What the screen shows at some points, read from an X connection of its own (not the one the tool paints
// through).
class ScreenWatch
{
public:
    struct Look
    {
        Clock::time_point when; // when the answer came
        std::vector<quint32> pixels;
    };

    explicit ScreenWatch(std::vector<QPoint> points)
        : m_points(std::move(points))
        , m_c(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(m_c))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~ScreenWatch()
    {
        stop();
        xcb_disconnect(m_c);
    }

    bool connected() const { return m_root != 0; }

    Look look() const
    {
        std::vector<xcb_get_image_cookie_t> asked;
        for (const QPoint &p : m_points)
            asked.push_back(xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(p.x()),
                                          int16_t(p.y()), 1, 1, ~0u));
        Look look;
        for (const xcb_get_image_cookie_t &cookie : asked) {
            xcb_get_image_reply_t *reply = xcb_get_image_reply(m_c, cookie, nullptr);
            look.pixels.push_back(reply ? *reinterpret_cast<quint32 *>(xcb_get_image_data(reply)) & 0xffffff
                                        : 0);
            std::free(reply);
        }
        look.when = Clock::now();
        return look;
    }

    // The whole screen, opaque RGB32.
    QImage screen() const
    {
        const xcb_screen_t *s = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        xcb_get_image_reply_t *reply
            = xcb_get_image_reply(m_c,
                                  xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, 0,
                                                s->width_in_pixels, s->height_in_pixels, ~0u),
                                  nullptr);
        if (!reply)
            return {};
        QImage image = QImage(reinterpret_cast<const uchar *>(xcb_get_image_data(reply)), s->width_in_pixels,
                              s->height_in_pixels, QImage::Format_RGB32)
                           .copy();
        std::free(reply);
        for (int y = 0; y < image.height(); ++y) { // the padding byte is undefined
            auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] |= 0xff000000;
        }
        return image;
    }

    // Looks again and again on a thread of its own until stop().
    void start()
    {
        m_looks.clear();
        m_running = true;
        m_thread = std::thread([this] {
            while (m_running) {
                m_looks.push_back(look());
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }

    std::vector<Look> stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
        return std::move(m_looks);
    }

    std::vector<quint32> pixelsOf(const QImage &image) const
    {
        std::vector<quint32> pixels;
        for (const QPoint &p : m_points)
            pixels.push_back(image.pixel(p) & 0xffffff);
        return pixels;
    }

private:
    std::vector<QPoint> m_points;
    xcb_connection_t *m_c;
    xcb_window_t m_root = 0;
    std::atomic<bool> m_running {false};
    std::thread m_thread;
    std::vector<Look> m_looks;
};

// A grid of points away from the screen's edges and middle (where the tool draws its outline and magnifier).
std::vector<QPoint> samplePoints(QSize screen)
{
    std::vector<QPoint> points;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            points.emplace_back(screen.width() * (2 * i + 1) / 8, screen.height() * (2 * j + 1) / 8);
    }
    return points;
}

// Waits (serving events) until the screen shows `expected` at the watched points.
bool waitForScreen(const ScreenWatch &watch, const std::vector<quint32> &expected)
{
    const QDeadlineTimer deadline(10000);
    while (watch.look().pixels != expected) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QImage g_desktopPicture; // what the platform's grab gives of the desktop

// Whether the whole screen shows `picture`, once the server has done what it was asked (serving events).
bool screenShows(const ScreenWatch &watch, const QImage &picture)
{
    for (int tries = 0; tries < 5; ++tries) {
        if (watch.screen() == picture)
            return true;
        QApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    return false;
}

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

// The times of one way from the shortcut to the picture visible, each run split into making the window (the
// grab included) and showing it until it is visible.
struct Phases
{
    std::vector<double> made, shown, total, cpu;
    bool failed = false;

    void fail(const char *why)
    {
        std::printf("  run failed: %s\n", why);
        failed = true;
    }

    template<typename Window>
    void run(ScreenWatch &watch, const std::function<std::unique_ptr<Window>()> &make,
             const std::function<void(Window &)> &show, const std::function<bool(Window &)> &froze)
    {
        const std::vector<quint32> desktop = watch.look().pixels;
        watch.start();
        const Clock::time_point start = Clock::now();
        const double cpuAtStart = cpuMillis();
        std::unique_ptr<Window> window = make();
        const Clock::time_point madeAt = Clock::now();
        {
            // Until the window has painted through Qt as well, so that what it shows at last is known.
            PaintCounter counter(window.get());
            show(*window);
            const QDeadlineTimer deadline(10000);
            while (counter.paints == 0 && !deadline.hasExpired())
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            QApplication::processEvents();
        }
        const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const std::vector<quint32> atLast = watch.pixelsOf(painted);
        waitForScreen(watch, atLast);
        const double processor = cpuMillis() - cpuAtStart;
        const std::vector<ScreenWatch::Look> looks = watch.stop();
        auto visible = looks.end(); // the first look from which on the screen shows what the window painted
        for (auto look = looks.end(); look != looks.begin();) {
            --look;
            if (look->pixels != atLast)
                break;
            visible = look;
        }
        const char *problem = nullptr;
        if (atLast == desktop)
            problem = "the window's picture cannot be told from the desktop's";
        else if (!froze(*window))
            problem = "the frozen picture is not what the desktop showed";
        else if (!screenShows(watch, painted))
            problem = "the screen does not show what the window painted";
        else if (visible == looks.end())
            problem = "the screen never showed the window";
        window.reset();
        if (!waitForScreen(watch, desktop)) // the desktop redrawn before the next run
            problem = "the desktop does not come back";
        if (problem)
            return fail(problem);
        made.push_back(millisBetween(start, madeAt));
        shown.push_back(millisBetween(madeAt, visible->when));
        total.push_back(millisBetween(start, visible->when));
        cpu.push_back(processor);
    }
};

void captureShown(Phases &phases, ScreenWatch &watch)
{
    phases.run<CScrCaptureWnd>(
        watch, [] { return std::make_unique<CScrCaptureWnd>(); },
        [](CScrCaptureWnd &capture) { capture.showCapture(); },
        [](CScrCaptureWnd &capture) { return capture.model().frozen() == g_desktopPicture; });
}

void bareGrabShown(Phases &phases, ScreenWatch &watch)
{
    phases.run<QLabel>(
        watch,
        [] {
            auto label = std::make_unique<QLabel>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
            QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
            QPainter(&picture).fillRect(picture.rect(), QColor(0, 0, 0, 0x4f));
            label->setPixmap(picture);
            label->setGeometry(QGuiApplication::primaryScreen()->geometry());
            return label;
        },
        [](QLabel &label) { label.show(); }, [](QLabel &) { return true; });
}

// Plain windows under the desktop: frames with a client window each.
void addWindowsBelow(int frames)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    for (int i = 0; i < frames; ++i) {
        const xcb_window_t frame = xcb_generate_id(c);
        const xcb_window_t client = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, frame, screen->root, int16_t(40 * i), int16_t(30 * i), 400,
                          300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, client, frame, 4, 24, 392, 272, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, client);
        xcb_map_window(c, frame);
    }
    xcb_flush(c);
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

} // namespace

using kelo::bench::medianMillis;

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet(kChildVariable)) {
        const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        if (xvfbRun.isEmpty()) {
            std::printf("screenshot tool: not measured, it needs xvfb-run\n");
            return 0;
        }
        return runUnderXvfb(xvfbRun, argc, argv);
    }
    QApplication app(argc, argv);
    kelo::ui::skin::install(app);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    ScreenWatch watch(samplePoints(screen));
    if (!watch.connected()) {
        std::printf("screenshot tool: no X server to watch\n");
        return 1;
    }
    addWindowsBelow(30);
    // Something on the desktop to grab.
    QLabel desktop(QStringLiteral("青禾直播课堂"));
    desktop.setGeometry(QRect(QPoint(0, 0), screen));
    desktop.setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #47c88a,"
                                         " stop:1 #3894e4); font-size: 120px;"));
    desktop.show();
    const QImage painted = desktop.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QDeadlineTimer deadline(10000);
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        g_desktopPicture
            = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    } while (g_desktopPicture != painted && !deadline.hasExpired());
    if (g_desktopPicture != painted || watch.screen() != g_desktopPicture) {
        std::printf("the desktop is not on the screen, or the platform's grab differs from it\n");
        return 1;
    }

    Phases warmUp; // fonts, style sheets, the X11 connection's buffers
    captureShown(warmUp, watch);
    bareGrabShown(warmUp, watch);
    Phases capture;
    Phases bare;
    for (int i = 0; i < kRuns; ++i) {
        captureShown(capture, watch);
        bareGrabShown(bare, watch);
    }
    if (warmUp.failed || capture.failed || bare.failed)
        return 1;
    const double windows = medianMillis(kRuns, [] { kelo::capture::desktopWindows(); });
    std::printf("screenshot tool on %s %dx%d, shortcut to frozen picture visible: %.1f ms (goal < 150 ms)\n",
                qPrintable(QGuiApplication::platformName()), screen.width(), screen.height(),
                median(capture.total));
    std::printf("  made (the freeze and the window list included): %.1f ms, shown until visible: %.1f ms;"
                " processor time of this process until the window painted: %.1f ms\n",
                median(capture.made), median(capture.shown), median(capture.cpu));
    std::printf("  listing the %lld windows to highlight: %.1f ms\n",
                static_cast<long long>(kelo::capture::desktopWindows().size()), windows);
    std::printf(
        "  anchor, one grab shaded and shown in a plain full-screen window: %.1f ms (made %.1f, shown %.1f,"
        " processor %.1f); ratio %.2f\n",
        median(bare.total), median(bare.made), median(bare.shown), median(bare.cpu),
        median(capture.total) / median(bare.total));
    return 0;
}
