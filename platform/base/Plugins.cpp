/*
 * Finds and loads the client's plugin libraries by name. pluginFile picks the file, and loadPlugin
 * loads it once per name through QPluginLoader under a process-wide mutex. It keeps the root
 * object, or nullptr after a failure, for every later call. loadHints adds deep binding only for
 * OwnFirst, and only in builds without a sanitizer.
 */
#include "platform/base/Plugins.h"

#include "platform/base/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>
#include <QPluginLoader>

#include <mutex>

namespace kelo {

namespace {

// fileIn("/opt/k", "kelo_curl") gives "/opt/k/libkelo_curl.so".
QString fileIn(const QString &folder, const QString &name)
{
    return folder + QStringLiteral("/lib") + name + QStringLiteral(".so");
}

// The sanitizers' runtimes refuse a library that looks up its own symbols first: their builds keep the usual
// order for every plugin.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnFirstAllowed = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kOwnFirstAllowed = false;
#else
constexpr bool kOwnFirstAllowed = true;
#endif
#else
constexpr bool kOwnFirstAllowed = true;
#endif

QLibrary::LoadHints loadHints(QLibrary::LoadHints hints, PluginLookup lookup)
{
    return lookup == PluginLookup::OwnFirst && kOwnFirstAllowed ? hints | QLibrary::DeepBindHint : hints;
}

} // namespace

QString pluginFile(const QString &name)
{
    const QString named = qEnvironmentVariable("KELO_PLUGIN_DIR");
    if (!named.isEmpty())
        return fileIn(named, name);
    if (QCoreApplication::instance()) {
        // Checked only when an application object exists, since applicationDirPath needs one; a
        // file found there is returned with its symbolic links resolved.
        const QString installed = fileIn(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/kelo"), name);
        if (QFileInfo::exists(installed))
            return QFileInfo(installed).canonicalFilePath();
    }
    return fileIn(QStringLiteral(KELO_BUILD_PLUGIN_DIR), name);
}

QObject *loadPlugin(const QString &name, PluginLookup lookup)
{
    static std::mutex mutex;
    static QMap<QString, QObject *> loaded; // nullptr: failed once, not tried again
    std::lock_guard lock(mutex);
    // Looked up and filled under the lock, so two threads asking for one plugin at once load it
    // once, and later calls keep the lookup order of the first.
    const auto found = loaded.constFind(name);
    if (found != loaded.constEnd())
        return *found;
    QPluginLoader loader(pluginFile(name));
    loader.setLoadHints(loadHints(loader.loadHints(), lookup));
    QObject *root = loader.instance();
    if (root)
        KLOG_INFO << "plugin loaded:[" << loader.fileName() << "]";
    else
        KLOG_ERROR << "plugin not loaded:[" << loader.fileName() << "] error:[" << loader.errorString() << "]";
    loaded.insert(name, root);
    return root;
}

} // namespace kelo
