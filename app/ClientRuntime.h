#pragma once

#include <QString>

namespace kelo::runtime {

// The deployment settings the process runs with: the named file, else the installed "kelo-deploy.ini" when
// there is one, else the built-in defaults. Returns why the file in question cannot be used (a named file that
// does not exist, or any file DeploySettings::problemWith refuses), empty when the settings are set.
QString loadDeploySettings(const QString &namedFile);

// The client's own folders made private, then the rolling log, configured by "KeloLogConf.ini".
void initLogging();

// The libraries and handlers every window relies on, in the client's start-up order: the replay engine,
// libcurl, the crash handler (restarting `executable`), the IM client with its data folder "KeloDataApp".
void initLibraries(const QString &executable, bool startedAfterCrash);

// Undoes initLibraries and closes the log; the last thing before the process returns.
void teardown();

} // namespace kelo::runtime
