#include "platform/base/SettingsLocks.h"

#include "platform/base/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kelo {

int removeAbandonedSettingsLocks()
{
    int removed = 0;
    const QFileInfoList locks
        = QDir(Paths::configDir()).entryInfoList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &lock : locks) {
        if (lock.size() == 0 && QFile::remove(lock.filePath()))
            ++removed;
    }
    return removed;
}

} // namespace kelo
