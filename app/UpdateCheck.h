#pragma once

#include <QString>

#include <string>

namespace kelo::update {

// Where to get a newer version; empty when none is needed.
struct UpdateTarget
{
    std::string url;       // the installer's address
    QString installerPath; // where it goes in the update folder

    bool needed() const { return !url.empty() && !installerPath.isEmpty(); }
};

// The start-up version check: asks the client API for the version file's address ("getServerVersion",
// 5000 ms), reads the version file and compares it with the local version. Blocks the calling thread until the
// check has ended in every outcome; the time-outs of the two requests bound the wait (no polling). A newer
// version creates the update folder.
UpdateTarget runStartupVersionCheck(const std::string &localVersion, const QString &updateBoxDir);

} // namespace kelo::update
