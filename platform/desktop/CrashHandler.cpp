/*
 * Writes a report for a fatal signal or an uncaught exception into the dump folder and starts the
 * executable again. install copies the paths, the restart's argument vector and the UTC offset
 * into static storage, then registers onSignal on an alternate stack and onTerminate. Both lead to
 * handleCrash, which builds the dump path, has writeReport write with raw write calls and has
 * restart fork and exec the new copy. The signal's default action then ends the process.
 * formatDumpName makes the file name with integer arithmetic alone, so no library time formatting
 * runs in the handler.
 */
#include "platform/desktop/CrashHandler.h"

#include <QByteArray>
#include <QDir>

#include <csignal>
#include <cstring>
#include <exception>
#include <vector>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelo {

namespace {

// Everything the handler needs is prepared at install time: it may only make async-signal-safe calls.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Size of each path buffer; copyPath cuts a longer path to kPathMax - 1 bytes.
constexpr size_t kPathMax = 4096;

char g_dumpDir[kPathMax];
char g_executable[kPathMax];
// The restart's argument vector, built at install time: executable, "/AppCrash", the dump (filled in by the
// handler), the restart arguments, nullptr. g_restartTexts owns the texts.
std::vector<QByteArray> g_restartTexts;
std::vector<char *> g_restartArgv;
// Index of the argv entry that restart points at the dump file, after the executable and
// "/AppCrash".
constexpr size_t kDumpSlot = 2;
// Local time minus UTC in seconds, taken once at install, so every dump name uses the offset in
// force then.
long g_utcOffset = 0;
std::time_t g_startTime = 0;
bool g_startedAfterCrash = false;
// Set by the first crash handled; a fault while it is set ends the process without a second
// report.
volatile sig_atomic_t g_handling = 0;
// Room for the handler to run when the fault is a stack overflow and the thread's own stack is
// used up.
alignas(16) char g_altStack[64 * 1024];

void writeText(int fd, const char *text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop writes the rest; it gives up on an
        // error or a zero-byte write.
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= size_t(n);
    }
}

void writeNumber(int fd, long value)
{
    char buf[24];
    char *p = buf + sizeof buf - 1;
    *p = '\0';
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps LONG_MIN from overflowing; -42 becomes 42, is written
    // as "42" from the end of buf and gets its '-' in front.
    unsigned long v = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative)
        *--p = '-';
    writeText(fd, p);
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// mkdir -p with mode 0700, signal-safe
void makeDirs(char *path)
{
    // Starting past the first character skips a leading '/'. Each '/' becomes a terminator for a
    // moment, so that mkdir sees one prefix at a time; a folder that already exists makes mkdir
    // fail, and errors are not checked.
    for (char *p = path + 1; *p; ++p) {
        if (*p == '/') {
            *p = '\0';
            ::mkdir(path, 0700);
            *p = '/';
        }
    }
    ::mkdir(path, 0700);
}

void writeReport(const char *dumpPath, int sig, const char *reason)
{
    // Created with mode 0600; a report of the same second is overwritten.
    const int fd = ::open(dumpPath, O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeText(fd, "crash report\nreason: ");
    writeText(fd, reason ? reason : signalName(sig));
    writeText(fd, "\nsignal: ");
    writeNumber(fd, sig);
    writeText(fd, "\npid: ");
    writeNumber(fd, long(::getpid()));
    writeText(fd, "\nbacktrace:\n");
    void *frames[64];
    // backtrace_symbols_fd writes one frame per line straight to the descriptor, without the
    // allocation backtrace_symbols needs.
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

void restart(const char *dumpPath)
{
    if (g_executable[0] == '\0')
        return;
    // A copy started after a crash that crashes again within kRestartGuardSeconds of its install
    // starts nothing: started at t and crashing at t + 12 s, it only writes the report.
    if (g_startedAfterCrash && std::time(nullptr) - g_startTime < CrashHandler::kRestartGuardSeconds)
        return;
    // The one argv slot left empty at install now points at this call's dump path on the handler's
    // stack, which the forked child keeps for execv.
    g_restartArgv[kDumpSlot] = const_cast<char *>(dumpPath);
    // The parent does not wait for the child; the child becomes the new copy, or ends with 127
    // when execv fails.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(g_executable, g_restartArgv.data());
        ::_exit(127);
    }
}

// Runs at most once per process: g_handling is set before anything that could fault again. The
// dump path is the dump folder, a '/' when it lacks one, and the 19-character name, all in a stack
// buffer.
void handleCrash(int sig, const char *reason)
{
    if (g_handling) {
        // a second fault while reporting: end at once
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        ::_exit(128 + sig);
    }
    g_handling = 1;
    // Room for the longest folder copyPath keeps (4095 bytes), a '/', the 19-character name and
    // its terminator.
    char dumpPath[kPathMax + 32];
    std::strcpy(dumpPath, g_dumpDir);
    makeDirs(dumpPath);
    size_t len = std::strlen(dumpPath);
    if (len > 0 && dumpPath[len - 1] != '/')
        dumpPath[len++] = '/';
    CrashHandler::formatDumpName(std::time(nullptr), g_utcOffset, dumpPath + len);
    writeReport(dumpPath, sig, reason);
    restart(dumpPath);
}

void onSignal(int sig)
{
    // SA_RESETHAND has already restored the default action, so after the report the raise ends the
    // process as the signal would have.
    handleCrash(sig, nullptr);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Reports as SIGABRT, with a reason in place of the signal's name. SIGABRT is reset first, so that
// abort ends the process without entering onSignal.
[[noreturn]] void onTerminate()
{
    handleCrash(SIGABRT, "uncaught exception (std::terminate)");
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

// Converts to the local 8-bit encoding at install time, so nothing needs converting in the
// handler.
void copyPath(char *dest, const QString &path)
{
    const QByteArray bytes = path.toLocal8Bit();
    const size_t n = std::min(size_t(bytes.size()), kPathMax - 1);
    std::memcpy(dest, bytes.constData(), n);
    dest[n] = '\0';
}

// days since 1970-01-01 to year/month/day (proleptic Gregorian)
void civilFromDays(long z, int &y, int &m, int &d)
{
    // Example: z = 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, so d = 1, m = 1, y = 369
    // + 1600 + 1 = 1970.
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Writes exactly width digits from the right, zero-padded: 7 with width 2 gives "07"; a longer
// value keeps only its lowest digits.
void putDigits(char *p, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        p[i] = char('0' + value % 10);
        value /= 10;
    }
}

void prepareRestart(const QStringList &arguments)
{
    g_restartTexts = {QByteArray("/AppCrash")};
    for (const QString &argument : arguments)
        g_restartTexts.push_back(argument.toLocal8Bit());
    // The pointers are taken only after every text is pushed, so no growth of g_restartTexts moves
    // them; the nullptr at kDumpSlot is filled in by restart.
    g_restartArgv = {g_executable, g_restartTexts[0].data(), nullptr};
    for (size_t i = 1; i < g_restartTexts.size(); ++i)
        g_restartArgv.push_back(g_restartTexts[i].data());
    g_restartArgv.push_back(nullptr);
}

} // namespace

// Everything the handler reads is prepared here, so a crash before install is not reported. The
// dump folder is created now and made owner-only even when it already existed.
void CrashHandler::install(const Options &options)
{
    copyPath(g_dumpDir, options.dumpDir);
    copyPath(g_executable, options.executable);
    prepareRestart(options.restartArguments);
    g_startedAfterCrash = options.startedAfterCrash;
    g_startTime = std::time(nullptr);
    std::tm local {};
    localtime_r(&g_startTime, &local);
    // tm_gmtoff is the local offset east of UTC in seconds at the moment of install.
    g_utcOffset = local.tm_gmtoff;
    QDir().mkpath(options.dumpDir);
    QFile::setPermissions(options.dumpDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // the first backtrace() loads the unwinder; do it now, not inside the handler
    void *frame[1];
    ::backtrace(frame, 1);

    // sigaltstack applies to the calling thread only; SA_ONSTACK uses this stack for the handler
    // there.
    stack_t stack {};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = onSignal;
    // SA_RESETHAND runs the handler once per signal, and the next delivery takes the default
    // action; onSignal relies on that to end the process.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        ::sigaction(sig, &action, nullptr);
    std::set_terminate(onTerminate);
}

// Searches every argument after the program name, so "/AppCrash" is found in any position.
bool CrashHandler::isCrashRestart(int argc, const char *const *argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "/AppCrash") == 0)
            return true;
    }
    return false;
}

// Example: when = 0 with an offset of 3600 gives local 3600, day 0, 3600 s, and the name
// 19700101_010000.dmp.
int CrashHandler::formatDumpName(std::time_t when, long utcOffsetSeconds, char *buf)
{
    const long long local = static_cast<long long>(when) + utcOffsetSeconds;
    long days = long(local / 86400);
    long secs = long(local % 86400);
    // Division truncates toward zero. One second before the epoch gives days 0 and secs -1, which
    // becomes day -1 at 86399 s, i.e. 19691231_235959.dmp.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    int y = 0;
    int m = 0;
    int d = 0;
    civilFromDays(days, y, m, d);
    putDigits(buf, y, 4);
    putDigits(buf + 4, m, 2);
    putDigits(buf + 6, d, 2);
    buf[8] = '_';
    putDigits(buf + 9, int(secs / 3600), 2);
    putDigits(buf + 11, int(secs / 60 % 60), 2);
    putDigits(buf + 13, int(secs % 60), 2);
    std::memcpy(buf + 15, ".dmp", 5);
    return 19;
}

} // namespace kelo
