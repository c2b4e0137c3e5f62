#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace kelo {

// The answer to one call of a secret store.
struct SecretReply
{
    enum class Status {
        Ok,          // done; a read carries the text
        NotFound,    // a read or remove of a key the store does not have
        Cancelled,   // the user dismissed the store's own prompt, or the store refused access
        Unavailable, // no secret store on this desktop
        Failed,      // anything else
    };
    Status status = Status::Failed;
    QString value;  // the text of a successful read
    QString reason; // why it failed, for the log (never a secret)

    bool ok() const { return status == Status::Ok; }
    // "cancelled: <reason>" and the like, for the log
    QString why() const
    {
        static const char *const names[] = {"ok", "not found", "cancelled", "no secret store", "failed"};
        return QString::fromLatin1(names[int(status)]) + QStringLiteral(": ") + reason;
    }
};

// Runs on the UI thread with the answer.
using SecretCallback = std::function<void(const SecretReply &)>;

// Where the client keeps secrets at rest (saved passwords, tickets, IM tokens): the desktop's secret service
// in the client, a fake in tests. Entries are texts under a key.
//
// Every call returns at once and answers later: the store may show its own prompt (unlock or create the
// keyring), which is the user's to answer for as long as they like. `done` runs on the UI thread, and not at
// all when `context` is given and has been destroyed by then; without a context it always runs.
class ISecretStore
{
public:
    virtual ~ISecretStore() = default;
    virtual void read(const QString &key, QObject *context, SecretCallback done) = 0;
    virtual void write(const QString &key, const QString &value, QObject *context, SecretCallback done) = 0;
    virtual void remove(const QString &key, QObject *context, SecretCallback done) = 0;
};

// The desktop secret service: QtKeychain in the "kelo_keychain" plugin (KeychainSecretStore.cpp), loaded by the
// first call. Each call there starts a job that deletes itself once it has finished; nothing waits for it and
// nothing destroys it before. Without the plugin every call answers "no secret store" (later, like the others).
class DesktopSecretStore final : public ISecretStore
{
public:
    explicit DesktopSecretStore(QString service = QStringLiteral("kelo"));
    ~DesktopSecretStore() override;
    void read(const QString &key, QObject *context, SecretCallback done) override;
    void write(const QString &key, const QString &value, QObject *context, SecretCallback done) override;
    void remove(const QString &key, QObject *context, SecretCallback done) override;

private:
    ISecretStore *store(); // nullptr without the plugin

    QString m_service;
    std::unique_ptr<ISecretStore> m_store;
    bool m_loaded = false;
};

} // namespace kelo
