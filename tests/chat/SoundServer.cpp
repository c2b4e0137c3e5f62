/*
 * Runs a private PulseAudio daemon for the tests and points this process's sound clients at it, or
 * at a socket where nothing listens. start() writes a startup script into a temporary folder and
 * launches the daemon with that folder as its home, config and runtime paths. Only after a
 * successful launch does it set PULSE_SERVER and a client config with autospawn off, then it polls
 * pactl until the daemon answers. The daemon is a child QProcess owned by the object, so the
 * destructor and kill() end it; the child is also told to die with its parent. useNoServer() sets
 * the same client variables without any daemon.
 */
#include "tests/chat/SoundServer.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QtTest>

#include <csignal>
#include <sys/prctl.h>

namespace kelo::testing {

namespace {

// Clients never start a daemon of their own, whatever the machine's configuration says.
void noAutospawn(const QString &folder)
{
    // qputenv changes this process's own environment, so every sound client connecting afterwards
    // reads this config, including the pactl child that answers() starts.
    const QString config = folder + QStringLiteral("/client.conf");
    QFile file(config);
    if (file.open(QIODevice::WriteOnly))
        file.write("autospawn = no\n");
    qputenv("PULSE_CLIENTCONFIG", config.toLocal8Bit());
}

} // namespace

SoundServer::~SoundServer()
{
    // Nothing to end if the daemon never started or kill() already ended it.
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    // On Unix terminate() sends SIGTERM; SIGKILL follows only if the daemon has not exited within
    // 5 s.
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool SoundServer::start()
{
    // The temporary folder is created along with the object, and creating it can fail.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString dir = m_dir.path();
    // The native-protocol socket lives in the private folder, and auth-anonymous lets clients
    // connect without a cookie.
    const QString socket = dir + QStringLiteral("/native");
    QFile script(dir + QStringLiteral("/kelo.pa"));
    if (!script.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the daemon's script");
        return false;
    }
    // The null sink is loaded first because the sine module and the virtual source both refer to
    // kelo_speaker by name.
    script.write(QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n"
                                "load-module module-null-sink sink_name=kelo_speaker\n"
                                "load-module module-sine sink=kelo_speaker frequency=440\n"
                                "load-module module-virtual-source source_name=kelo_mic master=kelo_speaker.monitor\n"

                                "set-default-sink kelo_speaker\n"
                                "set-default-source kelo_mic\n")
                     .arg(socket)
                     .toUtf8());
    // Closing flushes the script to disk before the daemon reads it through -F.
    script.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Pointing the home, XDG and PulseAudio state paths at the private folder keeps the daemon
    // away from the user's own config, state and runtime directory.
    for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
        env.insert(QString::fromLatin1(name), dir);
    // The daemon's environment is a snapshot taken before PULSE_SERVER is set below, and removing
    // these entries keeps it from inheriting any server or session-bus address.
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_daemon.setProcessEnvironment(env);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }); // ends with a crashed test too
    // -n skips the default script and -F runs ours instead. --daemonize=no keeps it a child whose
    // state QProcess can track. --exit-idle-time=-1 stops it from quitting while no client is
    // connected between tests.
    m_daemon.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("-F"), script.fileName(), QStringLiteral("--daemonize=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-level=error")});
    // waitForStarted only says the program was launched; whether it serves clients is checked
    // below.
    if (!m_daemon.waitForStarted(10000)) {
        m_error = QStringLiteral("pulseaudio does not start: ") + m_daemon.errorString();
        return false;
    }
    // On the failure paths above, this process's sound environment is left as it was.
    noAutospawn(dir);
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socket).toLocal8Bit());
    // The wait ends early if the daemon exits, for example on a module that fails to load; the
    // second state check turns that early end into an error instead of a success.
    if (!QTest::qWaitFor([this] { return m_daemon.state() != QProcess::Running || answers(); }, 15000)
        || m_daemon.state() != QProcess::Running) {
        m_error = QStringLiteral("pulseaudio does not answer");
        return false;
    }
    return true;
}

void SoundServer::kill()
{
    // Unlike the destructor there is no SIGTERM step, so clients see the socket drop at once.
    m_daemon.kill();
    m_daemon.waitForFinished(5000);
}

bool SoundServer::answers() const
{
    // pactl inherits PULSE_SERVER and the no-autospawn config, so it reaches only this daemon and
    // fails rather than spawning one.
    QProcess info;
    info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    // A timeout, a crash or a non-zero exit code all count as not answering.
    return info.waitForFinished(5000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0;
}

void SoundServer::useNoServer()
{
    // The folder is static so the client config inside it outlives every client; a local
    // QTemporaryDir would delete it on return.
    static QTemporaryDir dir;
    noAutospawn(dir.path());
    // The socket path does not exist in a fresh folder, so every connection attempt fails at once.
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + dir.path() + QStringLiteral("/nobody-here")).toLocal8Bit());
}

} // namespace kelo::testing
