/*
 * Turns a replay task whose file is complete into a finished row in the database and then drops
 * the task from CDownManager.
 */
#include "download/ReplayFinish.h"

#include "download/CDbManager.h"
#include "download/CDownManager.h"
#include "download/FileNames.h"
#include "platform/base/Log.h"

#include <QFileInfo>

namespace kelo {

bool CompleteReplayTask(const QString &taskId)
{
    DownTaskRecord row = CDbManager::instance().GetDownRecord(taskId.toStdString());
    // A missing row (empty uid) or one from another provider is left untouched and reported as
    // false.
    if (row.uid.empty() || row.videoProvider != 2)
        return false;
    row.fileTime = TodayText();
    row.fileStatus = 1;
    row.down_curr_percent = 100;
    // Both sizes come from the file on disk, not from the transfer's count; a missing file gives
    // 0.
    row.totleSize = QFileInfo(QString::fromStdString(row.filePath)).size();
    row.currSize = row.totleSize;
    CDbManager::instance().SaveDownRecord(row);
    KLOG_INFO << "model.down_totle_size:[" << row.totleSize << "] model.down_file_path:[" << row.filePath
              << "]";
    CDownManager::instance().RemoveDownTask(taskId);
    return true;
}

} // namespace kelo
