#pragma once

#include <QString>

#include <memory>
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

// The desktop secret service: QtKeychain in the "kelo_keychain" plugin (KeychainSecretStore.cpp), loaded by the
// first call. When the plugin or the service cannot be reached, `available()` is false and nothing is stored.
class DesktopSecretStore final : public ISecretStore
{
public:
    explicit DesktopSecretStore(QString service = QStringLiteral("kelo"));
    ~DesktopSecretStore() override;
    bool available() override;
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;

private:
    ISecretStore *store(); // nullptr without the plugin

    QString m_service;
    std::unique_ptr<ISecretStore> m_store;
    bool m_loaded = false;
};

} // namespace kelo
