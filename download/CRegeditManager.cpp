/*
 * Keeps two values outside the database. The download folder lives under the KeloDownLoad key of
 * the settings object from Paths::registry(). Start with the session is an XDG autostart file at
 * Paths::autostartFile(). SetAutoStart builds that file from the desktop entry compiled into the
 * resources: AutostartEntry rewrites each Exec= line, using DesktopExecValue for the quoting.
 * IsAutoStart only checks that the file is there.
 */
#include "download/CRegeditManager.h"

#include "platform/base/Log.h"
#include "platform/base/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

namespace kelo {

namespace {

const QString kDownloadKey = QStringLiteral("KeloDownLoad");

} // namespace

std::string CRegeditManager::GetRegDownLoadValue()
{
    const QVariant value = Paths::registry()->value(kDownloadKey);
    // A missing key, or a value of any other type, leaves text empty, so the result is empty.
    QString text;
    if (value.typeId() == QMetaType::QString)
        text = value.toString();
    else if (value.typeId() == QMetaType::QStringList) // an unquoted value holding ","
        text = value.toStringList().join(QLatin1Char(','));
    std::string path = text.toStdString();
    // A separator is appended so callers can add a file name directly: "/data/dl" becomes
    // "/data/dl/", "C:\dl\" stays as it is, and an empty value stays empty.
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path;
}

void CRegeditManager::SetRegDownLoadValue(const std::string &path)
{
    auto registry = Paths::registry();
    registry->setValue(kDownloadKey, QString::fromStdString(path));
    // sync() writes the value out before this returns.
    registry->sync();
    KLOG_VERB << "Set Download File Path in Regedit:[" << path << "]";
}

QString CRegeditManager::DesktopExecValue(const QString &executable)
{
    // Inside the quotes ", `, $ and \ take a backslash; then the string escapes double every backslash, and
    // "%" is written "%%" because Exec= reads field codes.
    QString quoted;
    for (const QChar c : executable) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Escaping comes first, then quoting. The doubling below also applies to the backslashes added
    // here: /opt/a$b becomes "/opt/a\$b" and then "/opt/a\\$b".
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // This replacement runs after the doubling, so the backslash of the inserted "\n" is not
    // doubled again.
    quoted.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return quoted;
}

QString CRegeditManager::AutostartEntry(const QString &desktopEntry, const QString &executable)
{
    QStringList lines;
    // Every Exec= line is replaced and followed by X-GNOME-Autostart-enabled=true. TryExec= lines
    // are dropped, and all other lines are kept unchanged.
    for (const QString &line : desktopEntry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("TryExec=")))
            continue;
        if (!line.startsWith(QLatin1String("Exec="))) {
            lines << line;
            continue;
        }
        // absoluteFilePath resolves a relative executable against the current directory, so the
        // entry still works when the session starts elsewhere.
        lines << QStringLiteral("Exec=") + DesktopExecValue(QFileInfo(executable).absoluteFilePath())
                + QStringLiteral(" --autostart")
              << QStringLiteral("X-GNOME-Autostart-enabled=true");
    }
    return lines.join(QLatin1Char('\n'));
}

bool CRegeditManager::SetAutoStart(bool on, const QString &executable)
{
    const QString file = Paths::autostartFile();
    if (!on) {
        // A file that is already absent counts as success.
        const bool removed = !QFile::exists(file) || QFile::remove(file);
        if (!removed)
            KLOG_ERROR << "cannot remove the autostart entry:[" << file << "]";
        return removed;
    }
    QFile installed(QStringLiteral(":/packaging/" KELO_APP_ID ".desktop"));
    if (!installed.open(QIODevice::ReadOnly)) {
        KLOG_ERROR << "the desktop entry is not built in:[" << installed.fileName() << "]";
        return false;
    }
    const QString entry = AutostartEntry(QString::fromUtf8(installed.readAll()), executable);
    // If the autostart folder cannot be made, the open or the commit below fails and false is
    // returned.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // QSaveFile writes to a temporary file and renames it only on commit, so a failed write leaves
    // any previous entry in place.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        KLOG_ERROR << "cannot write the autostart entry:[" << file << "]";
        return false;
    }
    out.write(entry.toUtf8());
    const bool ok = out.commit();
    if (!ok)
        KLOG_ERROR << "cannot write the autostart entry:[" << file << "]";
    return ok;
}

bool CRegeditManager::IsAutoStart()
{
    // Only existence is checked; the file's content is not read.
    return QFile::exists(Paths::autostartFile());
}

} // namespace kelo
