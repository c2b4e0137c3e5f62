/*
 * Computes every folder and file the client uses from one switch. When KELO_HOME is set, config,
 * state, data and downloads live in subfolders of it; otherwise they follow the platform's
 * standard writable locations, with a "kelo" folder added where the code adds one. Directory paths
 * are returned ending in "/", so callers append names directly. Installed read-only data is found
 * separately, through KELO_DATA_DIR or relative to the executable. home() reads the environment on
 * each call; makePrivateDir and isSafeId guard the folders the client creates and the account
 * names it turns into paths.
 */
#include "platform/base/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace kelo {

namespace {

QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString underHome(const char *sub)
{
    // home() already ends in "/", so "config" becomes "<home>/config/".
    return withSlash(Paths::home() + QLatin1String(sub));
}

QString standard(QStandardPaths::StandardLocation location)
{
    return withSlash(QStandardPaths::writableLocation(location));
}

} // namespace

QString Paths::home()
{
    const QString value = qEnvironmentVariable("KELO_HOME");
    // A relative KELO_HOME is resolved against the current directory and cleaned, so "x/../y"
    // becomes "<cwd>/y/".
    return value.isEmpty() ? QString() : withSlash(QDir::cleanPath(QDir(value).absolutePath()));
}

QString Paths::configDir()
{
    return home().isEmpty() ? standard(QStandardPaths::GenericConfigLocation) + QStringLiteral("kelo/")
                            : underHome("config");
}

QString Paths::stateDir()
{
    return home().isEmpty() ? standard(QStandardPaths::GenericDataLocation) + QStringLiteral("kelo/")
                            : underHome("state");
}

QString Paths::dataDir()
{
    // Unlike config and state, data gets no "kelo/" folder here; imDataRoot adds its own.
    return home().isEmpty() ? standard(QStandardPaths::GenericDataLocation) : underHome("data");
}

QString Paths::keloIniFile() { return configDir() + QStringLiteral("kelo.ini"); }
QString Paths::logConfFile() { return configDir() + QStringLiteral("KeloLogConf.ini"); }
QString Paths::defaultLogDir() { return stateDir() + QStringLiteral("Log/"); }
QString Paths::dumpDir() { return stateDir() + QStringLiteral("dump/"); }
QString Paths::updateBoxDir() { return stateDir() + QStringLiteral("updatebox/"); }
QString Paths::imDataRoot() { return dataDir() + QStringLiteral("KeloDataApp/"); }

QString Paths::userDataDir(const QString &account)
{
    // An account that fails isSafeId gives an empty path instead of a folder.
    return isSafeId(account) ? imDataRoot() + account + QLatin1Char('/') : QString();
}

QString Paths::defaultDownloadDir()
{
    const QString base = home().isEmpty() ? standard(QStandardPaths::DownloadLocation) : underHome("downloads");
    return base + QStringLiteral("kelo/download/");
}

QString Paths::fallbackDownloadDir() { return stateDir() + QStringLiteral("download/"); }

QString Paths::autostartFile()
{
    const QString base = home().isEmpty() ? standard(QStandardPaths::GenericConfigLocation) : configDir();
    return base + QStringLiteral("autostart/KELO_CLIENT.desktop");
}

QString Paths::installedDataDir()
{
    const QString value = qEnvironmentVariable("KELO_DATA_DIR");
    if (!value.isEmpty())
        return withSlash(QDir(value).absolutePath());
    // before the application object exists (the recorded-lesson hand-off): the running executable's folder
    const QString appDir = QCoreApplication::instance()
        ? QCoreApplication::applicationDirPath()
        : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    // The data sits in share/kelo beside the binary's folder: /opt/kelo/bin gives
    // /opt/kelo/share/kelo/.
    return withSlash(QDir::cleanPath(appDir + QStringLiteral("/../share/kelo")));
}

QString Paths::resDir() { return installedDataDir() + QStringLiteral("res/"); }
QString Paths::defaultDeployFile() { return installedDataDir() + QStringLiteral("kelo-deploy.ini"); }

std::unique_ptr<QSettings> Paths::registry()
{
    // Without KELO_HOME, Qt's native settings store is used; with it, an ini file in the config
    // folder.
    if (home().isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("kelo"), QStringLiteral("kelo"));
    return std::make_unique<QSettings>(configDir() + QStringLiteral("registry.conf"), QSettings::IniFormat);
}

bool Paths::makePrivateDir(const QString &path)
{
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QString clean = QDir::cleanPath(QDir(path).absolutePath()); // no trailing "/" for chmod
    QStringList missing;
    // Walks up from the target, collecting each folder that does not exist yet, nearest the root
    // first, so each mkdir below creates one level with owner-only rights.
    for (QString folder = clean; !QFileInfo::exists(folder); folder = QFileInfo(folder).path())
        missing.prepend(folder);
    if (missing.isEmpty())
        return QFile::setPermissions(clean, owner);
    for (const QString &folder : std::as_const(missing)) {
        // Stops at the first folder that cannot be made; the folders already created remain.
        if (!QDir().mkdir(folder, owner))
            return false;
    }
    return true;
}

void Paths::makeOwnDirsPrivate()
{
    // A failure for one folder does not stop the others.
    for (const QString &dir : {configDir(), stateDir(), imDataRoot()})
        makePrivateDir(dir);
}

bool Paths::isSafeId(QStringView id)
{
    // "." and ".." are refused because they would name the data root or its parent.
    if (id.isEmpty() || id == u"." || id == u"..")
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        // Only ASCII letters, digits and "_", ".", "@", "-" pass, so no separator can reach a
        // path.
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
            || u == '.' || u == '@' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace kelo
