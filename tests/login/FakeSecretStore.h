#pragma once

#include "login/SecretStore.h"

#include <QList>
#include <QMap>
#include <QTimer>

namespace kelo {

// The secret store of the tests: a map in memory. It answers from the event loop (`held` false), or keeps
// every call waiting until the test calls `answerHeld()`, like a keyring prompt the user takes time over.
// `answer` is what the calls meet: the map (Ok), a cancelled prompt, or no store at all.
class FakeSecretStore final : public ISecretStore
{
public:
    SecretReply::Status answer = SecretReply::Status::Ok;
    bool held = false;
    QMap<QString, QString> entries;

    int heldCalls() const { return int(m_held.size()); }
    // The calls kept waiting are answered now, in order.
    void answerHeld()
    {
        const QList<std::function<void()>> calls = std::exchange(m_held, {});
        for (const auto &call : calls)
            call();
    }

    void read(const QString &key, QObject *context, SecretCallback done) override
    {
        call(context, std::move(done), [this, key](SecretReply &reply) {
            if (!entries.contains(key))
                reply.status = SecretReply::Status::NotFound;
            reply.value = entries.value(key);
        });
    }
    void write(const QString &key, const QString &value, QObject *context, SecretCallback done) override
    {
        call(context, std::move(done), [this, key, value](SecretReply &) { entries.insert(key, value); });
    }
    void remove(const QString &key, QObject *context, SecretCallback done) override
    {
        call(context, std::move(done), [this, key](SecretReply &reply) {
            if (entries.remove(key) == 0)
                reply.status = SecretReply::Status::NotFound;
        });
    }

private:
    template<typename Apply>
    void call(QObject *context, SecretCallback done, Apply apply)
    {
        const bool guarded = context != nullptr;
        QPointer<QObject> guard(context);
        const SecretReply::Status status = answer;
        auto run = [guarded, guard, status, done = std::move(done), apply]() {
            SecretReply reply;
            reply.status = status;
            if (status == SecretReply::Status::Ok)
                apply(reply);
            else
                reply.reason = QStringLiteral("fake store: no");
            if (done && (!guarded || guard))
                done(reply);
        };
        if (held)
            m_held.append(run);
        else
            QTimer::singleShot(0, run);
    }

    QList<std::function<void()>> m_held;
};

} // namespace kelo
