#pragma once

#include <QString>
#include <QStringList>

#include <ctime>

namespace kelo {

// Writes a text report (signal and backtrace) to dump/<YYYYMMDD_HHMMSS>.dmp when the process crashes, starts
// a new copy of the executable with "/AppCrash <dump>" followed by the restart arguments, and lets the process
// end. A copy that was itself
// started after a crash and crashes again within 30 s of its start writes its report but does not restart,
// so a crash at start-up cannot loop.
class CrashHandler
{
public:
    struct Options
    {
        QString dumpDir;      // created with mode 0700 when missing
        QString executable;   // what to start again; empty: no restart
        bool startedAfterCrash = false;
        QStringList restartArguments; // after "/AppCrash <dump>"
    };

    static void install(const Options &options);

    // "/AppCrash" among the arguments: this process is the restart after a crash.
    static bool isCrashRestart(int argc, const char *const *argv);

    // "%04d%02d%02d_%02d%02d%02d.dmp" of a moment, in local time given as the offset from UTC in seconds.
    // Safe inside a signal handler. Returns the length written (always 19), buf needs 20 bytes.
    static int formatDumpName(std::time_t when, long utcOffsetSeconds, char *buf);

    static constexpr int kRestartGuardSeconds = 30;
};

} // namespace kelo
