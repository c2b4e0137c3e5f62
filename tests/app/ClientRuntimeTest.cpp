// The runtime's end: every part ends while what comes after it still works, and nothing is left running.
#include "app/ClientRuntime.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/im/ImEventHub.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace kelo;

namespace {

// A window whose end is visible in the log, as a real window's last lines are.
class LoggingWindow : public QWidget
{
public:
    ~LoggingWindow() override { KLOG_INFO << "test window destroyed"; }
};

// An absent or unreadable log gives no lines, which then fails the window check.
QStringList logLines()
{
    QFile file(Paths::defaultLogDir() + "KeloClientChat.log");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

int lineOf(const QStringList &lines, const QString &text)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(text))
            return i;
    }
    // A missing step gives -1, which can never come after the previous line, so its check fails.
    return -1;
}

} // namespace

class ClientRuntimeTest : public QObject
{
    Q_OBJECT
private slots:
    void teardownEndsWindowsFirstAndTheLogLast()
    {
        // Removing the old log keeps lines from earlier runs from passing the order checks.
        QFile::remove(Paths::defaultLogDir() + "KeloClientChat.log");
        QDir().mkpath(QFileInfo(Paths::logConfFile()).absolutePath());
        QFile conf(Paths::logConfFile());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[global]\ndefault_loglevel=4\n"); // information lines too
        conf.close();
        // The configuration is written before logging starts so it is in place when initLogging
        // runs.
        runtime::initLogging();
        runtime::ClientRuntime runtime(QCoreApplication::applicationFilePath(), false);
        QPointer<QWidget> window = new LoggingWindow;
        window->show();
        // The QPointer turns null once the window is destroyed, which the check after teardown
        // expects of the runtime.
        runtime.adoptWindow(window);
        QPointer<im::ImEventHub> hub = &runtime.imEvents();
        QObject::connect(hub, &im::ImEventHub::disconnected, window, [] {});

        runtime.teardown();
        // Logged after the log's end, this line must not reach the file, or "log shut down" would
        // not be the last line.
        KLOG_INFO << "a line after the end";
        // lineOf finds first occurrences, so any step logged again by a second teardown would sit
        // after "log shut down" and fail the last check.
        runtime.teardown(); // once only

        QVERIFY(window.isNull());
        QVERIFY(hub.isNull());
        const QStringList lines = logLines();
        const int windowGone = lineOf(lines, "test window destroyed");
        QVERIFY2(windowGone >= 0, "the window's last line reached the log");
        // Each step must appear strictly after the one before it, starting from the window's last
        // line.
        int previous = windowGone;
        for (const char *step : {"IM event hub removed", "downloads shut down", "replay engine ended",
                                 "IM client ended", "log shut down"}) {
            const int at = lineOf(lines, step);
            QVERIFY2(at > previous, step);
            previous = at;
        }
        // previous now holds the line of "log shut down".
        QCOMPARE(previous, int(lines.size() - 1)); // the last line: nothing after the log's end
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ClientRuntimeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ClientRuntimeTest.moc"
