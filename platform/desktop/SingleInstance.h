#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace kelo {

// One running client per user and client home. The running client listens on a local socket in a folder
// only its user may enter (mode 0700); a later start connects, asks it to come forward and ends. A socket
// left behind by a client that crashed answers nobody and is replaced.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `socketPath`: the absolute path of the socket; its folder is created with mode 0700.
    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket of this user and client home: under the user's runtime folder, named after a digest of the
    // user id and the configuration folder (KELO_HOME or the user's own).
    static QString defaultSocketPath();

    enum class Claim {
        Running,    // this process is the running client now
        HandedOver, // another client runs and was asked to come forward
        Failed,     // no socket could be opened; this process runs without one
    };
    // Becomes the running client unless another one answers.
    Claim claim();
    // Becomes the running client even when another one answers (the restart after a crash).
    Claim takeOver();
    // Stops answering, so that a new copy started next becomes the running client.
    void release();

signals:
    // Another start asked this client to bring its window forward.
    void raiseRequested();

private:
    Claim listen();
    void serve();

    QString m_path;
    QLocalServer *m_server = nullptr;
};

} // namespace kelo
