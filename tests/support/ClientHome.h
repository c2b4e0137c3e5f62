#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

namespace kelo::testing {

inline QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Waits for a condition on the file system or a child process, which give no signal to wait on.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Empties the test's own client home: the KELO_HOME the build gives each test. Without one, the client's folders
// are the user's real ones (and an empty path is the current folder): stop instead of deleting anything.
inline void emptyTestHome()
{
    const QString home = qEnvironmentVariable("KELO_HOME");
    if (home.isEmpty())
        qFatal("KELO_HOME is not set: run this test through ctest, which gives it a folder of its own");
    QDir(home).removeRecursively();
}

// One client home (KELO_HOME) with the log at info level, for a client started as a process.
class ClientHome
{
public:
    ClientHome()
    {
        QDir().mkpath(m_dir.path() + "/config");
        QFile conf(m_dir.path() + "/config/KeloLogConf.ini");
        if (conf.open(QIODevice::WriteOnly))
            conf.write("[global]\ndefault_loglevel=4\n");
    }
    QString path() const { return m_dir.path(); }
    QString log() const { return readAll(m_dir.path() + "/state/Log/KeloClientChat.log"); }
    int count(const QString &text) const { return int(log().count(text)); }

private:
    QTemporaryDir m_dir;
};

} // namespace kelo::testing
