#pragma once

#include <QObject>
#include <QString>

namespace kelo {

// The client's own plugins: code that needs a heavy library (libcurl, Qt Multimedia, the secret service) lives in a
// module of its own, loaded the first time it is needed, so that start-up does not load what the first window
// does not use. A plugin is "lib<name>.so" in the plugin folder: $KELO_PLUGIN_DIR when set, else
// "../lib/kelo/" beside the executable when it holds the plugin, else the build tree's plugin folder.
//
//   if (auto *factory = kelo::plugin<SoundOutput>("kelo_sound")) factory->play(...);
//
// Loaded plugins stay loaded until the process ends. Thread-safe.

// The plugin's root object, nullptr when it cannot be loaded (the reason is logged once per plugin).
QObject *loadPlugin(const QString &name);

template<typename Interface>
Interface *plugin(const QString &name)
{
    return qobject_cast<Interface *>(loadPlugin(name));
}

// The file a plugin is loaded from.
QString pluginFile(const QString &name);

} // namespace kelo
