#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace kelo::im {
class ImEventHub;
}
#include <QStringList>

namespace kelo::runtime {

// The deployment settings the process runs with: the named file, else the installed "kelo-deploy.ini" when
// there is one, else the built-in defaults. Returns why the file in question cannot be used (a named file that
// does not exist, or any file DeploySettings::problemWith refuses), empty when the settings are set.
QString loadDeploySettings(const QString &namedFile);

// The client's own folders made private, then the rolling log, configured by "KeloLogConf.ini".
void initLogging();

// The libraries and handlers every window relies on, started in the client's order (the replay engine, the
// crash handler restarting `executable` with `restartArguments`, the IM client with its data folder "KeloDataApp",
// the IM event hub; libcurl loads itself with the first transfer, platform/http/Curl.h), and their end in one
// explicit order:
//   windows → IM event hub (its receivers are gone) → download manager → replay engine → IM client → log.
// Each step runs while everything after it still works: a window's or a transfer's last log line is written,
// and no IM callback reaches a receiver that is gone. Needs the QApplication; one per process.
class ClientRuntime
{
public:
    ClientRuntime(const QString &executable, bool startedAfterCrash, const QStringList &restartArguments = {});
    ~ClientRuntime(); // teardown() unless done
    ClientRuntime(const ClientRuntime &) = delete;
    ClientRuntime &operator=(const ClientRuntime &) = delete;

    // Every receiver of the IM client's events connects here.
    im::ImEventHub &imEvents() { return *m_imEvents; }
    // A top-level window the teardown deletes first, if it still exists then.
    void adoptWindow(QWidget *window);

    // The last thing before the process returns; the log line "log shut down" is the log's last.
    void teardown();

private:
    std::vector<QPointer<QWidget>> m_windows;
    std::unique_ptr<im::ImEventHub> m_imEvents;
    bool m_done = false;
};

} // namespace kelo::runtime
