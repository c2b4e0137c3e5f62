#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace kelo::testing {

// A real proxy on a loopback port for the life of the object, from Debian's packages: tinyproxy (HTTP: plain
// requests and CONNECT to any port) or microsocks (SOCKS5, with a user and password when given). What it
// logs about the connections it carried tells a test which went through it.
class LoopbackProxy
{
public:
    enum class Kind { Http, Socks5 };

    explicit LoopbackProxy(Kind kind, std::string user = {}, std::string password = {})
        : m_kind(kind)
        , m_user(std::move(user))
        , m_password(std::move(password))
    {
    }
    ~LoopbackProxy() { stop(); }
    LoopbackProxy(const LoopbackProxy &) = delete;
    LoopbackProxy &operator=(const LoopbackProxy &) = delete;

    // Starts the proxy on a free port and waits until it accepts connections.
    bool start()
    {
        for (int attempt = 0; attempt < 5; ++attempt) { // the free port may be taken before the proxy binds it
            m_port = freePort();
            if (launch() && waitAccepting())
                return true;
            stop();
        }
        return false;
    }

    int port() const { return m_port; }
    std::string host() const { return "127.0.0.1"; }
    // As the environment names a proxy: "http://127.0.0.1:P" or "socks5h://127.0.0.1:P".
    std::string url() const
    {
        return (m_kind == Kind::Http ? "http://" : "socks5h://") + host() + ":" + std::to_string(m_port);
    }
    std::string log() const
    {
        QFile file(m_dir.filePath("proxy.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    // Whether it carried a connection to 127.0.0.1:`targetPort`; waits up to `waitMs` for its log to say so.
    bool carried(int targetPort, int waitMs = 10000) const
    {
        const std::string target = "127.0.0.1:" + std::to_string(targetPort);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (log().find(target) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            QThread::msleep(20);
        }
        return true;
    }
    // Forgets what it carried so far.
    void clearLog() const { QFile(m_dir.filePath("proxy.log")).resize(0); }

private:
    static int freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
        ::close(fd);
        return ntohs(addr.sin_port);
    }

    bool launch()
    {
        const QString log = m_dir.filePath("proxy.log");
        QStringList args;
        QString program;
        if (m_kind == Kind::Http) {
            QFile conf(m_dir.filePath("tinyproxy.conf"));
            if (!conf.open(QIODevice::WriteOnly))
                return false;
            conf.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nLogFile \"%2\"\nLogLevel Info\n"
                                      "MaxClients 50\nAllow 127.0.0.1\nDisableViaHeader Yes\n")
                           .arg(m_port)
                           .arg(log)
                           .toUtf8());
            conf.close();
            program = QStringLiteral("tinyproxy");
            args << "-d" << "-c" << conf.fileName();
        } else {
            program = QStringLiteral("microsocks");
            args << "-i" << "127.0.0.1" << "-p" << QString::number(m_port);
            if (!m_user.empty())
                args << "-u" << QString::fromStdString(m_user) << "-P" << QString::fromStdString(m_password);
            m_process.setStandardOutputFile(log, QIODevice::Append);
            m_process.setStandardErrorFile(log, QIODevice::Append);
        }
        m_process.start(program, args);
        return m_process.waitForStarted(10000);
    }

    bool waitAccepting()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (m_process.state() != QProcess::Running)
                return false;
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr {};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(uint16_t(m_port));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
            ::close(fd);
            if (up)
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    Kind m_kind;
    std::string m_user;
    std::string m_password;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

} // namespace kelo::testing
