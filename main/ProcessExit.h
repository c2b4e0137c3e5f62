#pragma once

#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <vector>

namespace kelo {

class DesktopOpener;

// How the main window ends or replaces the process. The application wires the real ones (flush the log and
// leave the event loop with the code; start the client's own executable again); tests record the calls.
struct ProcessHooks
{
    std::function<void(int code)> exit;
    std::function<void()> startNewInstance;

    // QCoreApplication::exit(code); the client's own executable started through `starter` with
    // `restartArguments` (the deployment file and language this process runs with).
    static ProcessHooks application(const QStringList &restartArguments, DesktopOpener &starter);
};

// Ends the player processes this client started: SIGTERM, then SIGKILL for those still running after the
// grace period. A process id whose executable is no longer `programs` (the id was reused) is left alone.
// Returns how many processes were signalled.
int endStartedPlayers(const std::vector<qint64> &pids, const std::vector<QString> &programs,
                      std::chrono::milliseconds grace);

} // namespace kelo
