#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <string>
#include <thread>

namespace kelo::update {

// Downloads the installer on a thread of its own: only http(s), only an HTTP 200 counts, the bytes go to a
// temporary name that becomes the installer only when the transfer succeeded. Then it fetches the detached
// signature (the installer's address + ".sig") and checks it against the deployment's public key.
// The signals arrive in the receiver's thread.
class InstallerDownload : public QObject
{
    Q_OBJECT
public:
    InstallerDownload(std::string url, QString installerPath, std::string publicKeyBase64, QObject *parent = nullptr);
    ~InstallerDownload() override; // stops a running transfer and waits for its thread

    void start();

signals:
    void progress(int percent);
    void failed();
    // The installer is in place; `verified` tells whether its signature matched.
    void finished(const QString &path, bool verified);

private:
    void run();
    bool download(const std::string &url, const QString &target, qint64 *written);
    bool fetchSignature(QByteArray *signature);

    std::string m_url;
    QString m_path;
    std::string m_publicKey;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

} // namespace kelo::update
