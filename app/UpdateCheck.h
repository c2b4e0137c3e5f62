#pragma once

#include <QString>

#include <memory>
#include <string>

namespace kelo::update {

// Where to get a newer version; empty when none is needed.
struct UpdateTarget
{
    std::string url;       // the installer's address
    QString installerPath; // where it goes in the update folder

    bool needed() const { return !url.empty() && !installerPath.isEmpty(); }
};

struct CheckState;

// A start-up version check under way on the HTTP worker.
class PendingVersionCheck
{
public:
    explicit PendingVersionCheck(std::shared_ptr<CheckState> state);
    // Blocks until the check has ended in every outcome; the time-outs of the two requests bound the wait
    // (no polling).
    UpdateTarget wait() const;

private:
    std::shared_ptr<CheckState> m_state;
};

// The start-up version check: asks the client API for the version file's address ("getServerVersion",
// 5000 ms), reads the version file and compares it with the local version. Start-up goes on while it runs and
// waits for it only before the first window. A newer version creates the update folder.
PendingVersionCheck startStartupVersionCheck(const std::string &localVersion, const QString &updateBoxDir);
UpdateTarget runStartupVersionCheck(const std::string &localVersion, const QString &updateBoxDir);

} // namespace kelo::update
