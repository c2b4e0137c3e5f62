// The "kelo_keychain" plugin: the desktop secret service through QtKeychain, loaded on the first use of the
// secret store so that start-up does not load QtKeychain.
#include "login/SecretStorePlugin.h"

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

// Each call waits for its answer with a bounded local event loop; when the service cannot be reached,
// `available()` turns false and nothing is stored.
class KeychainSecretStore final : public ISecretStore
{
public:
    KeychainSecretStore(QString service, SecretStorePlugin::Report report)
        : m_service(std::move(service))
        , m_report(std::move(report))
    {
    }
    bool available() override;
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;

private:
    QString m_service;
    SecretStorePlugin::Report m_report;
    std::optional<bool> m_available;
};

class KeychainPlugin : public QObject, public SecretStorePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KeloSecretStorePlugin_iid)
    Q_INTERFACES(kelo::SecretStorePlugin)

public:
    std::unique_ptr<ISecretStore> create(const QString &service, Report report) override
    {
        return std::make_unique<KeychainSecretStore>(service, std::move(report));
    }
};

} // namespace

bool KeychainSecretStore::available()
{
    if (!m_available) {
        QKeychain::ReadPasswordJob job(m_service);
        job.setKey(kProbeKey);
        const bool answered = runJob(job);
        // "not found" is an answer from a working store; anything else means no store
        m_available = answered && (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound);
        if (!*m_available)
            m_report(QStringLiteral("secret store unavailable: saved passwords and tickets are not kept. error:[")
                     + job.errorString() + QLatin1Char(']'));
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
        m_report(QStringLiteral("secret store write failed key:[") + key + QLatin1Char(']'));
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

#include "KeychainSecretStore.moc"
