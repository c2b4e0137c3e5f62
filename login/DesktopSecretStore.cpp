#include "login/SecretStorePlugin.h"

#include "platform/base/Log.h"
#include "platform/desktop/Plugins.h"

namespace kelo {

DesktopSecretStore::DesktopSecretStore(QString service)
    : m_service(std::move(service))
{
}

DesktopSecretStore::~DesktopSecretStore() = default;

ISecretStore *DesktopSecretStore::store()
{
    if (!m_loaded) {
        m_loaded = true;
        if (auto *plugin = kelo::plugin<SecretStorePlugin>(QStringLiteral("kelo_keychain")))
            m_store = plugin->create(m_service, [](const QString &problem) { KLOG_WARN << problem; });
    }
    return m_store.get();
}

bool DesktopSecretStore::available()
{
    ISecretStore *s = store();
    return s && s->available();
}

std::optional<QString> DesktopSecretStore::read(const QString &key)
{
    ISecretStore *s = store();
    return s ? s->read(key) : std::nullopt;
}

bool DesktopSecretStore::write(const QString &key, const QString &value)
{
    ISecretStore *s = store();
    return s && s->write(key, value);
}

bool DesktopSecretStore::remove(const QString &key)
{
    ISecretStore *s = store();
    return s && s->remove(key);
}

} // namespace kelo
