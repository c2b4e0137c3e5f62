#pragma once

#include "platform/http/Proxy.h"

#include <QObject>

namespace kelo {

class ISecretStore;

// The proxy of the settings window, applied to every new connection at once: the stored proxy
// (InstallSettings) with its password from the secret store (key "proxy/password") becomes platform/http's
// current proxy, which every libcurl handle reads when it starts, and an open IM connection is opened again
// along the new route. UI thread.
class ProxySettings : public QObject
{
    Q_OBJECT
public:
    explicit ProxySettings(ISecretStore &secrets, QObject *parent = nullptr);

    // Applies the stored proxy now, and again with its password when the secret store answers.
    void load();
    // Stores `proxy` (its password in the secret store, removed when empty) and applies it.
    void set(const http::Proxy &proxy);
    // What is applied, the password included.
    const http::Proxy &proxy() const { return m_proxy; }

    static QString passwordKey() { return QStringLiteral("proxy/password"); }

signals:
    void applied();

private:
    void apply(const http::Proxy &proxy);

    ISecretStore &m_secrets;
    http::Proxy m_proxy;
};

} // namespace kelo
