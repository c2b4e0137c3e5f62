#include "platform/base/Plugins.h"

#include "platform/base/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>
#include <QPluginLoader>

#include <mutex>

namespace kelo {

namespace {

QString fileIn(const QString &folder, const QString &name)
{
    return folder + QStringLiteral("/lib") + name + QStringLiteral(".so");
}

} // namespace

QString pluginFile(const QString &name)
{
    const QString named = qEnvironmentVariable("KELO_PLUGIN_DIR");
    if (!named.isEmpty())
        return fileIn(named, name);
    if (QCoreApplication::instance()) {
        const QString installed = fileIn(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/kelo"), name);
        if (QFileInfo::exists(installed))
            return QFileInfo(installed).canonicalFilePath();
    }
    return fileIn(QStringLiteral(KELO_BUILD_PLUGIN_DIR), name);
}

QObject *loadPlugin(const QString &name)
{
    static std::mutex mutex;
    static QMap<QString, QObject *> loaded; // nullptr: failed once, not tried again
    std::lock_guard lock(mutex);
    const auto found = loaded.constFind(name);
    if (found != loaded.constEnd())
        return *found;
    QPluginLoader loader(pluginFile(name));
    QObject *root = loader.instance();
    if (root)
        KLOG_INFO << "plugin loaded:[" << loader.fileName() << "]";
    else
        KLOG_ERROR << "plugin not loaded:[" << loader.fileName() << "] error:[" << loader.errorString() << "]";
    loaded.insert(name, root);
    return root;
}

} // namespace kelo
