// The "kelo_keychain" plugin: the desktop secret service through QtKeychain, loaded on the first use of the
// secret store so that start-up does not load QtKeychain.
#include "login/SecretStorePlugin.h"

#include <qt6keychain/keychain.h>

namespace kelo {

namespace {

SecretReply::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SecretReply::Status::Ok;
    case QKeychain::EntryNotFound:
        return SecretReply::Status::NotFound;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return SecretReply::Status::Cancelled;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return SecretReply::Status::Unavailable;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError:
        break;
    }
    return SecretReply::Status::Failed;
}

// Starts the job and hands its answer to `done`. The job deletes itself after `finished` (QtKeychain's
// auto-delete): it is never destroyed while the keyring still waits for the user.
void run(QKeychain::Job *job, QObject *context, SecretCallback done)
{
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, context ? context : job, [done = std::move(done)](QKeychain::Job *finished) {
        SecretReply reply;
        reply.status = statusOf(finished->error());
        if (!reply.ok())
            reply.reason = finished->errorString();
        else if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
            reply.value = read->textData();
        if (done)
            done(reply);
    });
    job->start();
}

// Every call starts a job and returns; the answer reaches `done` on the UI thread (see ISecretStore).
class KeychainSecretStore final : public ISecretStore
{
public:
    explicit KeychainSecretStore(QString service)
        : m_service(std::move(service))
    {
    }
    void read(const QString &key, QObject *context, SecretCallback done) override;
    void write(const QString &key, const QString &value, QObject *context, SecretCallback done) override;
    void remove(const QString &key, QObject *context, SecretCallback done) override;

private:
    QString m_service;
};

class KeychainPlugin : public QObject, public SecretStorePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KeloSecretStorePlugin_iid)
    Q_INTERFACES(kelo::SecretStorePlugin)

public:
    // Failures reach the caller in its reply, which the caller logs; the store has nothing else to report.
    std::unique_ptr<ISecretStore> create(const QString &service, Report) override
    {
        return std::make_unique<KeychainSecretStore>(service);
    }
};

} // namespace

void KeychainSecretStore::read(const QString &key, QObject *context, SecretCallback done)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    run(job, context, std::move(done));
}

void KeychainSecretStore::write(const QString &key, const QString &value, QObject *context, SecretCallback done)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    run(job, context, std::move(done));
}

void KeychainSecretStore::remove(const QString &key, QObject *context, SecretCallback done)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    run(job, context, std::move(done));
}

} // namespace kelo

#include "KeychainSecretStore.moc"
