#pragma once

#include <QString>
#include <QStringList>

namespace kelo::runtime {

// The deployment settings the process runs with: the named file, else the installed "kelo-deploy.ini" when
// there is one, else the built-in defaults. False when a named file does not exist.
bool loadDeploySettings(const QString &namedFile);

// The rolling log, configured by "KeloLogConf.ini".
void initLogging();

// The libraries and handlers every window relies on, in the client's start-up order: the replay engine,
// libcurl, the crash handler (restarting `executable` with `restartArguments`), the IM client with its data
// folder "KeloDataApp".
void initLibraries(const QString &executable, bool startedAfterCrash, const QStringList &restartArguments);

// Undoes initLibraries and closes the log; the last thing before the process returns.
void teardown();

} // namespace kelo::runtime
