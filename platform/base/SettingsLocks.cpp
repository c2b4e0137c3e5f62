/*
 * Cleans the configuration folder of what a client left behind when it ended while writing its
 * settings: empty lock files, and temporary copies named after a settings file plus a
 * six-character suffix.
 */
#include "platform/base/SettingsLocks.h"

#include "platform/base/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kelo {

int removeAbandonedSettingsLocks()
{
    int removed = 0;
    const QFileInfoList locks
        = QDir(Paths::configDir()).entryInfoList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &lock : locks) {
        // Only an empty lock goes; one with an owner written into it stays. A file that cannot be
        // removed is not counted.
        if (lock.size() == 0 && QFile::remove(lock.filePath()))
            ++removed;
    }
    return removed;
}

int removeAbandonedSettingsTemporaries()
{
    // a settings file's name, a dot and the six letters or digits of its temporary copy
    static const QRegularExpression temporary(QStringLiteral("^.+\\.(ini|conf)\\.[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QFileInfoList files = QDir(Paths::configDir()).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files) {
        if (temporary.match(file.fileName()).hasMatch() && QFile::remove(file.filePath()))
            ++removed;
    }
    return removed;
}

} // namespace kelo
