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

// Where the libraries a plugin brings look up their symbols: through the client's libraries first, as every
// library does, or among the plugin's own libraries first (RTLD_DEEPBIND; builds with a sanitizer ignore it).
// OwnFirst suits a plugin around a C library with a closed interface that loads many libraries: libcurl's TLS
// stack loads in half the time, since each of its lookups no longer passes the client's sixty-odd libraries.
// It would bypass a malloc or other function the executable or LD_PRELOAD puts in front of the system's.
enum class PluginLookup { Global, OwnFirst };

// The plugin's root object, nullptr when it cannot be loaded (the reason is logged once per plugin). The lookup
// order of its first load holds.
QObject *loadPlugin(const QString &name, PluginLookup lookup = PluginLookup::Global);

template<typename Interface>
Interface *plugin(const QString &name, PluginLookup lookup = PluginLookup::Global)
{
    return qobject_cast<Interface *>(loadPlugin(name, lookup));
}

// The file a plugin is loaded from.
QString pluginFile(const QString &name);

} // namespace kelo
