#pragma once

#include <QString>

#include <optional>

namespace kelo {

// Where the client keeps secrets at rest (saved passwords, tickets, IM tokens): the desktop's secret service
// in the client, a fake in tests. Entries are texts under a key.
class ISecretStore
{
public:
    virtual ~ISecretStore() = default;
    virtual bool available() = 0;
    virtual std::optional<QString> read(const QString &key) = 0;
    virtual bool write(const QString &key, const QString &value) = 0;
    virtual bool remove(const QString &key) = 0;
};

// The desktop secret service through QtKeychain. Each call waits for its answer with a bounded local event
// loop; when the service cannot be reached, `available()` turns false and nothing is stored.
class KeychainSecretStore final : public ISecretStore
{
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("kelo"));
    bool available() override;
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;

private:
    QString m_service;
    std::optional<bool> m_available;
};

} // namespace kelo
