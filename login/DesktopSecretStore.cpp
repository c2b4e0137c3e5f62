/*
 * Gives the secret store a single entry point that loads the "kelo_keychain" plugin on first use
 * and forwards read, write and remove to the store it creates. m_loaded makes the load run at most
 * once, even when it fails. When no store exists, every call is still answered, with Unavailable,
 * asynchronously as a real store would answer.
 */
#include "login/SecretStorePlugin.h"

#include "platform/base/Log.h"
#include "platform/base/Plugins.h"

#include <QTimer>

namespace kelo {

namespace {

// Answers "no secret store" the way a store answers: later, on the UI thread, and not when `context` is gone.
void answerUnavailable(QObject *context, SecretCallback done)
{
    if (!done)
        return;
    auto answer = [done = std::move(done)] { done({SecretReply::Status::Unavailable, {}, QStringLiteral("the secret store plugin could not be loaded")}); };
    // With a context, the timer is bound to it, so the answer is dropped if the context is
    // destroyed first. Either way the callback runs only after the current call has returned.
    if (context)
        QTimer::singleShot(0, context, std::move(answer));
    else
        QTimer::singleShot(0, std::move(answer));
}

} // namespace

DesktopSecretStore::DesktopSecretStore(QString service)
    : m_service(std::move(service))
{
}

DesktopSecretStore::~DesktopSecretStore() = default;

ISecretStore *DesktopSecretStore::store()
{
    // The flag is set before the attempt, so a missing plugin is not looked for again.
    if (!m_loaded) {
        m_loaded = true;
        // Problems the plugin reports while it creates the store are only logged.
        if (auto *plugin = kelo::plugin<SecretStorePlugin>(QStringLiteral("kelo_keychain")))
            m_store = plugin->create(m_service, [](const QString &problem) { KLOG_WARN << problem; });
    }
    return m_store.get();
}

void DesktopSecretStore::read(const QString &key, QObject *context, SecretCallback done)
{
    if (ISecretStore *s = store())
        s->read(key, context, std::move(done));
    else
        answerUnavailable(context, std::move(done));
}

void DesktopSecretStore::write(const QString &key, const QString &value, QObject *context, SecretCallback done)
{
    if (ISecretStore *s = store())
        s->write(key, value, context, std::move(done));
    else
        answerUnavailable(context, std::move(done));
}

void DesktopSecretStore::remove(const QString &key, QObject *context, SecretCallback done)
{
    if (ISecretStore *s = store())
        s->remove(key, context, std::move(done));
    else
        answerUnavailable(context, std::move(done));
}

} // namespace kelo
