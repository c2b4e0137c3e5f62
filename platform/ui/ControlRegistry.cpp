/*
 * Keeps tag-to-factory functions in one static table; create() looks a tag up and calls its
 * factory with the parent.
 */
#include "platform/ui/ControlRegistry.h"

#include <QHash>
#include <QWidget>

namespace kelo::ui {

namespace {

QHash<QString, ControlRegistry::Factory> &table()
{
    static QHash<QString, ControlRegistry::Factory> factories;
    return factories;
}

} // namespace

void ControlRegistry::add(const QString &tag, Factory factory)
{
    // A second add under the same tag replaces the first factory.
    table().insert(tag, std::move(factory));
}

bool ControlRegistry::contains(const QString &tag)
{
    return table().contains(tag);
}

QWidget *ControlRegistry::create(const QString &tag, QWidget *parent)
{
    const auto it = table().constFind(tag);
    return it == table().constEnd() ? nullptr : (*it)(parent);
}

} // namespace kelo::ui
