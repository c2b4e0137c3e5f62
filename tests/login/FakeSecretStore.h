#pragma once

#include "login/SecretStore.h"

#include <QMap>

namespace kelo {

// The secret store of the tests: a map in memory, which can be made unreachable.
class FakeSecretStore final : public ISecretStore
{
public:
    bool working = true;
    QMap<QString, QString> entries;
    bool available() override { return working; }
    std::optional<QString> read(const QString &key) override
    {
        if (!working || !entries.contains(key))
            return std::nullopt;
        return entries.value(key);
    }
    bool write(const QString &key, const QString &value) override
    {
        if (working)
            entries.insert(key, value);
        return working;
    }
    bool remove(const QString &key) override { return working && entries.remove(key) > 0; }
};

} // namespace kelo
