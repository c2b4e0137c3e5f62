/*
 * Chooses the download folder from three sources in order: the settings store, then the user's
 * database when syncDatabase is set, then a default folder that it creates. The chosen folder is
 * written back to the sources that did not supply it. CRegeditManager and CDbManager carry the
 * reads and writes, and isFolder decides whether a stored value is usable.
 */
#include "download/DownloadFolder.h"

#include "download/CDbManager.h"
#include "download/CRegeditManager.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace kelo {

namespace {

std::string createdFolder(const QString &folder)
{
    // mkpath also succeeds for a folder that already exists. The answer is UTF-8, or empty when
    // the folder cannot be made.
    return QDir().mkpath(folder) ? folder.toStdString() : std::string();
}

} // namespace

bool DownloadFolder::isFolder(const std::string &path)
{
    // A path that names an existing file rather than a folder is rejected too.
    return !path.empty() && QFileInfo(QString::fromStdString(path)).isDir();
}

std::string DownloadFolder::CheckDownloadPath(bool syncDatabase)
{
    std::string path = CRegeditManager::GetRegDownLoadValue();
    KLOG_VERB << "Download File Path in Regedit:[" << path << "]";
    if (isFolder(path)) {
        if (syncDatabase) {
            KLOG_VERB << "Set Download File Path to Database:[" << path << "]";
            // The settings value overwrites the database's value even when the two already match.
            CDbManager::instance().SaveDownloadPath(path);
        }
        return path;
    }
    KLOG_VERB << "Download File Path In Regedit is not available";
    if (syncDatabase) {
        // The database is consulted only with syncDatabase; otherwise an unusable settings value
        // goes straight to the default folder.
        path = CDbManager::instance().GetDownloadPath();
        KLOG_VERB << "Download File Path in Database:[" << path << "]";
        if (isFolder(path)) {
            KLOG_VERB << "Set Download File Path to Regedit:[" << path << "]";
            CRegeditManager::SetRegDownLoadValue(path);
            return path;
        }
    }
    KLOG_VERB << "Download File Path In Database is not available";
    path = GetDefaultDownloadPath();
    // When neither default folder can be created, nothing is written back and the empty path is
    // returned.
    if (!path.empty()) {
        KLOG_VERB << "Auto Set Download File Path And Sync to Regedit :[" << path << "]";
        CRegeditManager::SetRegDownLoadValue(path);
        if (syncDatabase) {
            KLOG_VERB << "Auto Set Download File Path And Sync to Database :[" << path << "]";
            CDbManager::instance().SaveDownloadPath(path);
        }
    }
    KLOG_VERB << "Auto Set Download File Path:[" << path << "]";
    return path;
}

std::string DownloadFolder::GetDefaultDownloadPath()
{
    std::string path = createdFolder(Paths::defaultDownloadDir());
    if (path.empty())
        path = createdFolder(Paths::fallbackDownloadDir());
    return path;
}

} // namespace kelo
