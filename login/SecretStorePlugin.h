#pragma once

#include "login/SecretStore.h"

#include <QtPlugin>

#include <functional>
#include <memory>

namespace kelo {

// The root of the "kelo_keychain" plugin (login/keychain/): makes the stores on the desktop secret service.
class SecretStorePlugin
{
public:
    using Report = std::function<void(const QString &problem)>; // the plugin's way into the client's log

    virtual ~SecretStorePlugin() = default;
    virtual std::unique_ptr<ISecretStore> create(const QString &service, Report report) = 0;
};

} // namespace kelo

#define KeloSecretStorePlugin_iid "cn.qinghe.kelo.SecretStorePlugin/1"
Q_DECLARE_INTERFACE(kelo::SecretStorePlugin, KeloSecretStorePlugin_iid)
