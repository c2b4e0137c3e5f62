/*
 * Keeps one client running per user and configuration folder through a local socket. claim takes a
 * lock file beside the socket, asks a listening client to come forward and listens itself only
 * when no "ok" comes back. takeOver listens without asking. serve answers each connection, and
 * release deletes the server so a later start finds none.
 */
#include "platform/desktop/SingleInstance.h"

#include "platform/base/Log.h"
#include "platform/base/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace kelo {

namespace {

// One line each way, compared with readLine's result byte for byte, newline included.
constexpr char kRaise[] = "raise\n";
constexpr char kDone[] = "ok\n";
// The running client may still be in its start-up (the version check) before it reads the request.
constexpr int kAnswerTimeoutMs = 30000;

bool makePrivateFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    // Makes the last folder owner-only even when mkpath found it already there; folders above it
    // keep their modes.
    return QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// True when a running client took the request.
bool askToRaise(const QString &path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kAnswerTimeoutMs))
        return false;
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(kAnswerTimeoutMs))
        return false;
    // A read may bring part of the line, so the loop waits until a whole line is there, each wait
    // up to 30 s.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerTimeoutMs))
            return false;
    }
    return socket.readLine() == kDone;
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_path(std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath()
{
    const QByteArray who = QByteArray::number(qulonglong(::getuid())) + '\n' + Paths::configDir().toUtf8();
    // The first 24 hex digits of the SHA-256 of the user id and the configuration folder, so two
    // client homes of one user get two sockets.
    const QByteArray digest = QCryptographicHash::hash(who, QCryptographicHash::Sha256).toHex().left(24);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder, a per-user folder in the temporary folder is used, such as
    // /tmp/kelo-1000 for user id 1000.
    const QString base = runtime.isEmpty() ? QDir::tempPath() + QStringLiteral("/kelo-%1").arg(::getuid()) : runtime;
    return base + QStringLiteral("/kelo/instance-") + QString::fromLatin1(digest);
}

SingleInstance::Claim SingleInstance::claim()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!makePrivateFolder(folder)) {
        KLOG_ERROR << "no folder for the instance socket:[" << folder << "]";
        return Claim::Failed;
    }
    // two clients starting at once: one after the other
    QLockFile lock(m_path + QStringLiteral(".lock"));
    // The lock is held until claim returns, through the question and listen, so a second start
    // sees the first one's server. When it cannot be taken within 30 s, the start goes on without
    // it.
    if (!lock.tryLock(kAnswerTimeoutMs))
        KLOG_WARN << "instance lock not taken, error:[" << int(lock.error()) << "]";
    if (askToRaise(m_path))
        return Claim::HandedOver;
    return listen();
}

SingleInstance::Claim SingleInstance::takeOver()
{
    if (!makePrivateFolder(QFileInfo(m_path).absolutePath()))
        return Claim::Failed;
    return listen();
}

SingleInstance::Claim SingleInstance::listen()
{
    // whatever is left at the path answers nobody (or is the crashed client's)
    QLocalServer::removeServer(m_path);
    // Parented to this object; UserAccessOption lets only this user connect.
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_path)) {
        KLOG_ERROR << "instance socket not opened:[" << server->errorString() << "]";
        delete server;
        return Claim::Failed;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
    return Claim::Running;
}

void SingleInstance::serve()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            // Any complete line gets "ok", but only "raise" emits the signal.
            if (socket->readLine() == kRaise) {
                KLOG_INFO << "another start asked this client to come forward";
                emit raiseRequested();
            }
            socket->write(kDone);
            socket->disconnectFromServer();
        });
    }
}

void SingleInstance::release()
{
    delete m_server; // closes and removes the socket
    m_server = nullptr;
}

} // namespace kelo
