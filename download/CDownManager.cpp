#include "download/CDownManager.h"

#include "download/CDbManager.h"
#include "download/CDownLoader.h"
#include "download/DownloadFolder.h"
#include "download/DownloadNotifier.h"
#include "download/FileNames.h"
#include "platform/base/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kelo {

namespace {

bool isFolder(const std::string &path)
{
    return !path.empty() && QFileInfo(QString::fromStdString(path)).isDir();
}

// The folder for a new task: the user's database value, else the settled folder; created when missing.
QString settleFolder()
{
    std::string folder = CDbManager::instance().GetDownloadPath();
    if (!isFolder(folder))
        folder = DownloadFolder::CheckDownloadPath(true);
    if (folder.empty() || !QDir().mkpath(QString::fromStdString(folder)))
        return QString();
    QString path = QString::fromStdString(folder);
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

struct TaskArguments
{
    QString name;
    QString taskId;
    QString url;
    QString scheduleSerialNum;
    QString lectureSerialNum;
    std::int64_t currentScheduleId;
    int isStandardClass;
    int videoProvider;
    std::string liveDownId;
};

// Fills a new (or rebuilt) record and reserves its file (an HTTP task's ".part"; a replay's file itself). False
// when the task cannot be placed. completeCandidate: the file of the name without a number, when one exists.
bool placeNewTask(DownTaskRecord &record, const TaskArguments &a, QString &completeCandidate)
{
    record.fileName = a.name.toStdString();
    const QString folder = settleFolder();
    if (folder.isEmpty()) {
        KLOG_ERROR << "no download folder could be settled, task refused:[" << a.taskId << "]";
        return false;
    }
    const QString localName
        = FitFileName(QString::fromStdString(RemoveSpaces(CleanFileName(a.name).toStdString())));
    const bool replay = a.videoProvider == 2;
    const QString reserved = IsUsableFileName(localName)
        ? ReserveUniqueFileName(folder, localName, replay ? QString() : QString(kPartSuffix))
        : QString();
    if (reserved.isEmpty()) {
        KLOG_ERROR << "no file name could be reserved, task refused:[" << a.taskId << "] name:[" << a.name
                   << "]";
        return false;
    }
    if (!replay && reserved != localName && QFileInfo(folder + localName).isFile())
        completeCandidate = folder + localName;
    record.filePath = (folder + reserved).toStdString();
    record.fileTime = TodayText();
    record.fileUrl = a.url.toStdString();
    record.uid = a.taskId.toStdString();
    record.scheduleSerialNum = a.scheduleSerialNum.toStdString();
    record.lectureSerialNum = a.lectureSerialNum.toStdString();
    record.currentScheduleId = a.currentScheduleId;
    record.isStandardClass = a.isStandardClass;
    record.videoProvider = a.videoProvider;
    record.liveDownId = a.liveDownId;
    return true;
}

// The bytes a task has on disk: a finished task's file; an unfinished HTTP task's part. An older version kept
// the partial file under the final name: it becomes the part and is resumed.
std::int64_t bytesOnDisk(const DownTaskRecord &record)
{
    const QString path = QString::fromStdString(record.filePath);
    if (record.fileStatus == 1 || record.videoProvider == 2)
        return QFileInfo(path).isFile() ? QFileInfo(path).size() : -1;
    const QString part = PartFilePath(path);
    if (!QFileInfo::exists(part) && QFileInfo(path).isFile()) {
        KLOG_INFO << "resuming a partial file kept under its final name:[" << path << "]";
        QFile::rename(path, part);
    }
    return QFileInfo(part).isFile() ? QFileInfo(part).size() : -1;
}

} // namespace

// The database outlives the manager (statics end in the reverse order of their construction): transfers that
// end at exit still save their rows.
CDownManager::CDownManager()
{
    CDbManager::instance();
}

CDownManager::~CDownManager()
{
    Shutdown();
}

CDownManager &CDownManager::instance()
{
    static CDownManager manager;
    return manager;
}

DownloadNotifier *CDownManager::notifier()
{
    static DownloadNotifier *notifier = [] {
        auto *n = new DownloadNotifier;
        if (auto *app = QCoreApplication::instance())
            n->moveToThread(app->thread());
        return n;
    }();
    return notifier;
}

void CDownManager::SetUser(const UserModel &user)
{
    {
        std::lock_guard lock(m_sessionMutex);
        m_replayDomain = user.GrVideoDomainPath;
    }
    CDbManager::instance().SetUserId(user.userId);
}

std::string CDownManager::replayDomain() const
{
    std::lock_guard lock(m_sessionMutex);
    return m_replayDomain;
}

std::shared_ptr<CDownLoader> CDownManager::find(const QString &taskId)
{
    std::lock_guard lock(m_mapMutex);
    const auto it = m_tasks.find(taskId);
    return it == m_tasks.end() ? nullptr : it->second;
}

std::shared_ptr<CDownLoader> CDownManager::take(const QString &taskId)
{
    std::lock_guard lock(m_mapMutex);
    const auto it = m_tasks.find(taskId);
    if (it == m_tasks.end())
        return nullptr;
    auto loader = it->second;
    m_tasks.erase(it);
    return loader;
}

bool CDownManager::AddDownTask(const QString &name, const QString &taskId, const QString &url,
                               const QString &scheduleSerialNum, const QString &lectureSerialNum,
                               std::int64_t currentScheduleId, int isStandardClass, int videoProvider,
                               const std::string &liveDownId)
{
    if (CDbManager::instance().userId().empty() || taskId.isEmpty()) {
        KLOG_ERROR << "no signed-in user, task refused:[" << taskId << "]";
        return false;
    }
    if (auto running = find(taskId); running && running->isRunning()) {
        running->ResumeDown(); // a running transfer keeps its record; only the pause is cleared
        return true;
    }
    const TaskArguments args {name,
                              taskId,
                              url,
                              scheduleSerialNum,
                              lectureSerialNum,
                              currentScheduleId,
                              isStandardClass,
                              videoProvider,
                              liveDownId};
    DownTaskRecord record = CDbManager::instance().GetDownRecord(taskId.toStdString());
    bool reserved = false;
    QString completeCandidate;
    if (record.uid.empty() || !QFileInfo(QString::fromStdString(record.filePath)).absoluteDir().exists()) {
        if (!record.uid.empty()) {
            KLOG_WARN << "DownLoad Folder in Database is not available,down_file_dict:["
                      << QFileInfo(QString::fromStdString(record.filePath)).absolutePath() << "]";
            record.currSize = 0;
            record.fileStatus = 0;
        }
        if (!placeNewTask(record, args, completeCandidate))
            return false;
        reserved = true;
        // The row is written again whole: an update would keep the stored path of the folder that is gone.
        CDbManager::instance().DeleteDownRecord(record.uid);
    }
    KLOG_DEBUG << "down_file_path:[" << record.filePath << "]";
    KLOG_DEBUG << "down_file_url:[" << record.fileUrl << "]";
    if (const std::int64_t have = bytesOnDisk(record); have >= 0) {
        record.currSize = have;
    } else {
        record.currSize = record.totleSize = 0;
        record.fileStatus = 0;
    }
    std::shared_ptr<CDownLoader> loader;
    bool existed = true;
    {
        std::lock_guard lock(m_mapMutex);
        auto &slot = m_tasks[taskId];
        if (!slot) {
            slot = std::make_shared<CDownLoader>(notifier());
            existed = false;
        }
        loader = slot;
    }
    loader->Launch(record, existed, reserved, completeCandidate);
    return true;
}

void CDownManager::PauseDownTask(const QString &taskId)
{
    std::lock_guard lock(m_mapMutex);
    if (const auto it = m_tasks.find(taskId); it != m_tasks.end())
        it->second->PauseDown();
}

// The downloader leaves the map first: its stop event may reach a receiver on this thread at once, and that
// receiver may ask the manager again.
void CDownManager::DeleteDownTask(const QString &taskId)
{
    if (auto loader = take(taskId)) {
        loader->StopDown();
        loader->ReleaseReplay();
    }
    CDbManager::instance().DeleteDownRecord(taskId.toStdString());
}

void CDownManager::RemoveDownTask(const QString &taskId)
{
    if (auto loader = take(taskId))
        loader->ReleaseReplay();
}

bool CDownManager::IsDownTaskIdle(const QString &taskId)
{
    return find(taskId) == nullptr;
}

std::int64_t CDownManager::GetServerFileSize(const std::string &url)
{
    return CDownLoader::GetServerFileSize(url);
}

void CDownManager::Shutdown()
{
    std::map<QString, std::shared_ptr<CDownLoader>> tasks;
    {
        std::lock_guard lock(m_mapMutex);
        tasks.swap(m_tasks);
    }
    for (auto &[id, loader] : tasks)
        loader->Abandon();
}

} // namespace kelo
