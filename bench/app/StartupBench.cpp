// Start-up figures of the client, each from a real process against the devserver on loopback:
//  - exec to the login window shown, offscreen and under Xvfb, against a minimal Qt Widgets program showing
//    one window of the same size (the anchor; goal: at most 2.0x), and against the floor: the least a program
//    can do when it keeps the client's start-up order (libcurl, the two version requests, then a form with text);
//  - the main thread's CPU time until that window is shown, for the three programs (CPU time varies less with
//    what else runs on the machine than the elapsed time);
//  - pressing "登录" to the main window shown (the demo walk signs in with the demo account);
//  - resident memory of the client idling with the main window open (goal: under 80 MB);
//  - the shared libraries mapped when the login window is shown (plugins the first window does not need stay
//    unloaded).
// KELO_BENCH_CLIENT names another client executable (the installed package's) in place of the build's.
#include "tests/devserver/DevServerProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kRuns = 7;

QString binary(const char *relative)
{
    const QString installed = qEnvironmentVariable("KELO_BENCH_CLIENT");
    if (!installed.isEmpty() && QLatin1String(relative) == QLatin1String("app/kelo"))
        return installed;
    return qEnvironmentVariable("KELO_BINARY_DIR") + QLatin1Char('/') + QLatin1String(relative);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The time of the first log line containing `text`, as milliseconds since the epoch.
std::optional<qint64> logTime(const QString &logFile, const QString &text)
{
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (!line.contains(text))
            continue;
        const QDateTime at = QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (at.isValid())
            return at.toMSecsSinceEpoch();
    }
    return std::nullopt;
}

std::optional<long> logNumber(const QString &logFile, const QString &text, const QRegularExpression &pattern)
{
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const auto match = pattern.match(line);
        if (line.contains(text) && match.hasMatch())
            return match.captured(1).toLong();
    }
    return std::nullopt;
}

// The shared objects a process has mapped (libraries and plugins), from /proc/<pid>/maps.
int sharedObjects(qint64 pid)
{
    QFile maps(QString("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> files;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QByteArray path = line.mid(line.indexOf('/'));
        if (line.contains('/') && path.contains(".so"))
            files.insert(path);
    }
    return int(files.size());
}

// One start: exec to the first window shown, and the main thread's CPU time until then.
struct Start
{
    double wallMs = 0;
    double cpuMs = 0;
};

class Bench
{
public:
    Bench(const QString &deployFile, QProcessEnvironment display)
        : m_deploy(deployFile)
        , m_display(std::move(display))
    {
        QDir().mkpath(home() + "/config");
        QFile conf(home() + "/config/KeloLogConf.ini");
        if (conf.open(QIODevice::WriteOnly))
            conf.write("[global]\ndefault_loglevel=4\n");
    }

    QString home() const { return m_home.path(); }
    int libraries() const { return m_libraries; } // at the last login window shown
    QString logFile() const { return home() + "/state/Log/KeloClientChat.log"; }

    // exec to "login window shown", one run
    std::optional<Start> clientStart()
    {
        QFile::remove(logFile());
        QProcess client;
        client.setProcessEnvironment(environment());
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        client.start(binary("app/kelo"), {"--deploy", m_deploy});
        const auto shown = waitForLog("login window shown", 30000);
        m_libraries = sharedObjects(client.processId());
        client.kill();
        client.waitForFinished(5000);
        const auto cpu = logNumber(logFile(), "login window shown", QRegularExpression("cpu_ms:\\[(\\d+)\\]"));
        if (!shown || !cpu)
            return std::nullopt;
        return Start {double(*shown - start), double(*cpu)};
    }

    std::optional<Start> minimalStart() { return printedStart("bench/app/bench_minimal_window", {}); }

    std::optional<Start> floorStart()
    {
        const QString service = QSettings(m_deploy, QSettings::IniFormat).value("hosts/clientApi").toString();
        return printedStart("bench/app/bench_floor_window", {service});
    }

    // Signs in through the login window; returns {sign-in ms, idle RSS kB}.
    std::optional<std::pair<double, long>> signIn()
    {
        QFile::remove(logFile());
        QDir(home() + "/data").removeRecursively();
        QTemporaryDir shots;
        QProcess client;
        client.setProcessEnvironment(environment());
        client.start(binary("app/kelo"), {"--deploy", m_deploy, "--demo-walk", shots.path()});
        const auto menu = waitForLog("demo step:[menu]", 60000);
        client.kill();
        client.waitForFinished(5000);
        const auto pressed = logTime(logFile(), "demo step:[sign in]");
        const auto shown = logTime(logFile(), "main window shown");
        const auto rss = logNumber(logFile(), "demo step:[menu]", QRegularExpression("rss_kb:\\[(\\d+)\\]"));
        if (!menu || !pressed || !shown || !rss) {
            QFile log(logFile());
            if (log.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "%s\n", log.readAll().right(3000).constData());
            return std::nullopt;
        }
        return std::make_pair(double(*shown - *pressed), *rss);
    }

private:
    // exec to the moment a bench program prints as the one its window was shown, and the CPU time it prints
    std::optional<Start> printedStart(const char *program, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        process.start(binary(program), arguments);
        if (!process.waitForFinished(30000))
            return std::nullopt;
        const QList<QByteArray> printed = process.readAllStandardOutput().trimmed().split(' ');
        const qint64 shown = printed.value(0).toLongLong();
        if (shown <= 0 || printed.size() < 2)
            return std::nullopt;
        return Start {double(shown - start), printed.value(1).toDouble()};
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = m_display;
        env.insert("KELO_HOME", home());
        return env;
    }

    std::optional<qint64> waitForLog(const QString &text, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            if (const auto at = logTime(logFile(), text))
                return at;
            QThread::msleep(20);
        }
        return std::nullopt;
    }

    QTemporaryDir m_home;
    QString m_deploy;
    QProcessEnvironment m_display;
    int m_libraries = -1;
};

QProcessEnvironment offscreen()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// An Xvfb server of its own on a free display number.
class Xvfb
{
public:
    bool start()
    {
        for (int n = 91; n < 120; ++n) {
            if (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            m_process.start("Xvfb", {QString(":%1").arg(n), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
            m_process.waitForStarted(5000);
            for (int i = 0; i < 100 && m_process.state() == QProcess::Running; ++i) {
                if (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n))) {
                    m_display = QString(":%1").arg(n);
                    return true;
                }
                QThread::msleep(50);
            }
            m_process.kill();
            m_process.waitForFinished();
        }
        return false;
    }
    ~Xvfb()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", m_display);
        return env;
    }

private:
    QProcess m_process;
    QString m_display;
};

// The medians of the runs of one program.
struct Medians
{
    double wallMs = -1;
    double cpuMs = -1;
    size_t runs = 0;
};

Medians medians(const std::vector<Start> &starts)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (const Start &s : starts) {
        wall.push_back(s.wallMs);
        cpu.push_back(s.cpuMs);
    }
    return {median(wall), median(cpu), starts.size()};
}

double ratio(double a, double b)
{
    return b > 0 ? a / b : -1.0;
}

void startupFigures(const char *name, Bench &bench)
{
    std::vector<Start> client;
    std::vector<Start> anchor;
    std::vector<Start> floor;
    for (int i = 0; i < kRuns; ++i) {
        if (const auto a = bench.minimalStart())
            anchor.push_back(*a);
        if (const auto f = bench.floorStart())
            floor.push_back(*f);
        if (const auto c = bench.clientStart())
            client.push_back(*c);
    }
    const Medians c = medians(client);
    const Medians a = medians(anchor);
    const Medians f = medians(floor);
    std::printf("exec to login window, %s: client %.0f ms, minimal Qt window %.0f ms, ratio %.2f (goal <= 2.0; "
                "median of %zu/%zu runs)\n",
                name, c.wallMs, a.wallMs, ratio(c.wallMs, a.wallMs), c.runs, a.runs);
    std::printf("  floor of the start-up order (libcurl, version requests, a form with text), %s: %.0f ms, "
                "%.2fx the minimal window; client %.2fx the floor (median of %zu runs)\n",
                name, f.wallMs, ratio(f.wallMs, a.wallMs), ratio(c.wallMs, f.wallMs), f.runs);
    std::printf("  main-thread CPU until the window is shown, %s: client %.0f ms, minimal %.1f ms (ratio %.2f), "
                "floor %.1f ms (client %.2fx the floor)\n",
                name, c.cpuMs, a.cpuMs, ratio(c.cpuMs, a.cpuMs), f.cpuMs, ratio(c.cpuMs, f.cpuMs));
    std::printf("shared libraries mapped when the login window is shown, %s: %d\n", name, bench.libraries());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kelo::testing::DevServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "devserver: %s\n", server.error().c_str());
        return 1;
    }
    const QString deploy = QString::fromStdString(server.deployFile());
    Bench headless(deploy, offscreen());
    startupFigures("offscreen", headless);
    Xvfb xvfb;
    if (xvfb.start()) {
        Bench windowed(deploy, xvfb.environment());
        startupFigures("Xvfb", windowed);
    } else {
        std::printf("exec to login window, Xvfb: no Xvfb server could start\n");
    }
    if (const auto signIn = headless.signIn()) {
        std::printf("pressing 登录 to the main window shown: %.0f ms (devserver on loopback)\n", signIn->first);
        std::printf("resident memory, idle with the main window open: %.1f MB (goal < 80 MB)\n",
                    double(signIn->second) / 1024.0);
    } else {
        std::printf("sign-in figures: the demo walk did not reach the main window\n");
    }
    return 0;
}
