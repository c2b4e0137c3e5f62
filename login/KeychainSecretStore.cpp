#include "login/SecretStore.h"

#include "platform/base/Log.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace kelo {

namespace {

constexpr int kWaitMs = 3000;
const QString kProbeKey = QStringLiteral("__probe__");

// Runs a job to its end, or gives up after kWaitMs.
bool runJob(QKeychain::Job &job)
{
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    job.setAutoDelete(false);
    job.start();
    if (!finished)
        loop.exec();
    return finished;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service))
{
}

bool KeychainSecretStore::available()
{
    if (!m_available) {
        QKeychain::ReadPasswordJob job(m_service);
        job.setKey(kProbeKey);
        const bool answered = runJob(job);
        // "not found" is an answer from a working store; anything else means no store
        m_available = answered && (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound);
        if (!*m_available)
            KLOG_WARN << "secret store unavailable: saved passwords and tickets are not kept. error:["
                      << job.errorString() << "]";
    }
    return *m_available;
}

std::optional<QString> KeychainSecretStore::read(const QString &key)
{
    if (!available())
        return std::nullopt;
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    if (!runJob(job) || job.error() != QKeychain::NoError)
        return std::nullopt;
    return job.textData();
}

bool KeychainSecretStore::write(const QString &key, const QString &value)
{
    if (!available())
        return false;
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(value);
    const bool ok = runJob(job) && job.error() == QKeychain::NoError;
    if (!ok)
        KLOG_WARN << "secret store write failed key:[" << key << "]";
    return ok;
}

bool KeychainSecretStore::remove(const QString &key)
{
    if (!available())
        return false;
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    return runJob(job) && (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound);
}

} // namespace kelo
