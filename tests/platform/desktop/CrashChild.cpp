// A program that installs the crash handler and crashes on purpose. Each run appends "<pid> <args>" to the
// file named by CRASH_MARKERS so the test can count the restarts. CRASH_RESTART_ARGS (separated by "|") are the
// arguments a restart is to carry.
#include "platform/desktop/CrashHandler.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdlib>
#include <stdexcept>

#include <unistd.h>

namespace {

// The fault itself: a read through a null pointer. The undefined-behaviour checker of a sanitizer build would
// report it before the processor faults, and the fault is what this program is for.
__attribute__((no_sanitize("undefined"))) int readNowhere()
{
    volatile int *nowhere = nullptr;
    return *nowhere;
}

} // namespace

int main(int argc, char **argv)
{
    QFile markers(QString::fromLocal8Bit(qgetenv("CRASH_MARKERS")));
    if (markers.open(QIODevice::Append)) {
        QByteArray line = QByteArray::number(qint64(::getpid()));
        for (int i = 1; i < argc; ++i)
            line += ' ' + QByteArray(argv[i]);
        markers.write(line + '\n');
        markers.close();
    }
    kelo::CrashHandler::install({QString::fromLocal8Bit(qgetenv("CRASH_DUMP_DIR")),
                                 QString::fromLocal8Bit(argv[0]),
                                 kelo::CrashHandler::isCrashRestart(argc, argv),
                                 QString::fromLocal8Bit(qgetenv("CRASH_RESTART_ARGS")).split('|', Qt::SkipEmptyParts)});
    if (qgetenv("CRASH_MODE") == "throw")
        throw std::runtime_error("on purpose");
    return readNowhere();
}
