/*
 * Loads, stores and applies the proxy. load applies the stored proxy at once and, for a manual
 * proxy with a user, asks the secret store for the password asynchronously. set writes the
 * settings and writes or removes the password. apply makes the proxy current and reconnects IM
 * when it changed.
 */
#include "main/ProxySettings.h"

#include "download/InstallSettings.h"
#include "login/SecretStore.h"
#include "platform/base/Log.h"
#include "platform/im/ImClient.h"

namespace kelo {

namespace {

bool needsPassword(const http::Proxy &proxy)
{
    return proxy.mode == http::Proxy::Mode::Manual && !proxy.user.empty();
}

} // namespace

ProxySettings::ProxySettings(ISecretStore &secrets, QObject *parent)
    : QObject(parent)
    , m_secrets(secrets)
{
}

void ProxySettings::load()
{
    const http::Proxy stored = InstallSettings::instance().proxy();
    apply(stored);
    if (!needsPassword(stored))
        return;
    // The callback compares the captured stored proxy with m_proxy. A password that arrives after
    // set() has changed the proxy is dropped instead of overwriting the newer choice.
    m_secrets.read(passwordKey(), this, [this, stored](const SecretReply &reply) {
        if (!reply.ok()) {
            KLOG_WARN << "proxy password not read:[" << reply.why() << "]";
            return;
        }
        if (!(m_proxy == stored))
            return; // changed in the window meanwhile
        http::Proxy withPassword = stored;
        withPassword.password = reply.value.toStdString();
        apply(withPassword);
    });
}

void ProxySettings::set(const http::Proxy &proxy)
{
    InstallSettings::instance().setProxy(proxy);
    const auto report = [](const SecretReply &reply) {
        // Removing a password that was never stored answers NotFound, which needs no warning.
        if (!reply.ok() && reply.status != SecretReply::Status::NotFound)
            KLOG_WARN << "proxy password not stored:[" << reply.why() << "]";
    };
    if (needsPassword(proxy) && !proxy.password.empty())
        m_secrets.write(passwordKey(), QString::fromStdString(proxy.password), this, report);
    else
        m_secrets.remove(passwordKey(), this, report);
    apply(proxy);
}

void ProxySettings::apply(const http::Proxy &proxy)
{
    // The comparison is made before m_proxy is overwritten. Only a real change reconnects IM,
    // while applied is emitted every time.
    const bool changed = !(proxy == m_proxy);
    m_proxy = proxy;
    http::setCurrentProxy(proxy);
    // The array is indexed by int(proxy.mode), so its order has to follow the enum's values.
    static const char *const modes[] = {"system", "none", "manual"};
    KLOG_INFO << "proxy:[" << modes[int(proxy.mode)] << "] " << proxy.host << ":" << proxy.port;
    if (changed)
        im::ImClient::instance().reconnectForProxy();
    emit applied();
}

} // namespace kelo
