/*
 * Reads a download row by key from the database and keeps it only when it has a uid and its file
 * still exists; the finished-file lookup also needs fileStatus 1 and returns the path.
 */
#include "learning/DownloadFiles.h"

#include "download/CDbManager.h"

#include <QFileInfo>

namespace kelo {

std::optional<DownTaskRecord> downloadRowWithFile(const QString &key)
{
    DownTaskRecord record = CDbManager::instance().GetDownRecord(key.toStdString());
    if (record.uid.empty() || !QFileInfo::exists(QString::fromStdString(record.filePath)))
        return std::nullopt;
    return record;
}

std::optional<QString> finishedDownloadFile(const QString &key)
{
    const auto record = downloadRowWithFile(key);
    if (!record || record->fileStatus != 1)
        return std::nullopt;
    return QString::fromStdString(record->filePath);
}

} // namespace kelo
