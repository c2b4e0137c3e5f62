#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <vector>

namespace kelo {

// How the main window ends or replaces the process. The application wires the real ones (flush the log and
// leave the event loop with the code; start the client's own executable again); tests record the calls.
struct ProcessHooks
{
    std::function<void(int code)> exit;
    std::function<void()> startNewInstance;

    // The log flushed, then QCoreApplication::exit(code); QProcess::startDetached(own executable) without
    // arguments.
    static ProcessHooks application();
};

// Ends the player processes this client started: SIGTERM, then SIGKILL for those still running after the
// grace period. A process id whose executable is no longer `programs` (the id was reused) is left alone.
// Returns how many processes were signalled.
int endStartedPlayers(const std::vector<qint64> &pids, const std::vector<QString> &programs,
                      std::chrono::milliseconds grace);

} // namespace kelo
