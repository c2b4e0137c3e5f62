#include "download/CDownManager.h"

#include "download/CDbManager.h"
#include "download/CDownLoader.h"
#include "download/DownloadFolder.h"
#include "download/DownloadNotifier.h"
#include "download/FileNames.h"
#include "download/InstallSettings.h"
#include "platform/base/Log.h"
#include "platform/base/UiThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace kelo {

using namespace std::chrono_literals;

namespace {

// The folder for a new task: the user's database value, else the settled folder; created when missing.
QString settleFolder()
{
    std::string folder = CDbManager::instance().GetDownloadPath();
    if (!DownloadFolder::isFolder(folder))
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
    : m_retryDelays {5s, 30s, 2min}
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
    forgetLocked(taskId);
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
    if (IsDownTaskWaiting(taskId))
        return true;
    if (auto running = find(taskId); running && running->isRunning())
        return resumePaused(taskId, running); // a running transfer keeps its record; only the pause is cleared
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
    const bool existed = find(taskId) != nullptr;
    const std::shared_ptr<CDownLoader> loader = loaderFor(taskId);
    loader->Prepare(record, existed, reserved, completeCandidate);
    if (record.isReplay()) {
        loader->Launch(); // the replay engine runs it, outside the queue
        return true;
    }
    enqueue({taskId, loader, false}, record);
    return true;
}

std::shared_ptr<CDownLoader> CDownManager::loaderFor(const QString &taskId)
{
    std::lock_guard lock(m_mapMutex);
    auto &slot = m_tasks[taskId];
    if (!slot) {
        slot = std::make_shared<CDownLoader>(notifier());
        slot->setOnWorkerEnded([this](const QString &id) { workerEnded(id); });
    }
    return slot;
}

// A transfer that is running: unpaused when it holds a place or one is free, else it waits (still paused).
bool CDownManager::resumePaused(const QString &taskId, const std::shared_ptr<CDownLoader> &loader)
{
    if (!loader->isPaused()) {
        loader->ResumeDown();
        return true;
    }
    DownTaskRecord record = loader->record();
    enqueue({taskId, loader, true}, record);
    return true;
}

// The task waits for its turn; it starts at once when a place is free. A waiting task's row is in the
// database, so that the list shows it and a restart finds it.
void CDownManager::enqueue(Waiting waiting, const DownTaskRecord &record)
{
    {
        std::lock_guard lock(m_mapMutex);
        m_waiting.push_back(std::move(waiting));
    }
    pump();
    if (!IsDownTaskWaiting(QString::fromStdString(record.uid)))
        return;
    DownTaskRecord row = record;
    row.fileStatus = 0;
    CDbManager::instance().SaveDownRecord(row);
    emitOnUiThread(notifier(), &DownloadNotifier::downWaiting, row);
}

// Starts waiting tasks while places are free, in their order.
void CDownManager::pump()
{
    std::vector<Waiting> starting;
    {
        std::lock_guard lock(m_mapMutex);
        while (int(m_active.size()) < m_maxRunning && !m_waiting.empty()) {
            Waiting next = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_active.push_back(next.taskId);
            starting.push_back(std::move(next));
        }
        shareSpeedLimitLocked();
    }
    for (const Waiting &w : starting) {
        if (w.resumePaused)
            w.loader->ResumeDown();
        else
            w.loader->Launch();
    }
    announceRunning();
}

void CDownManager::workerEnded(const QString &taskId)
{
    {
        std::lock_guard lock(m_mapMutex);
        const auto it = m_tasks.find(taskId);
        if (it != m_tasks.end() && it->second->isRunning())
            return; // started again meanwhile
        std::erase(m_active, taskId);
    }
    pump();
}

void CDownManager::forgetLocked(const QString &taskId)
{
    std::erase(m_active, taskId);
    std::erase_if(m_waiting, [&](const Waiting &w) { return w.taskId == taskId; });
}

// Each running transfer gets an equal part of the limit; libcurl keeps each to its part.
void CDownManager::shareSpeedLimitLocked()
{
    const std::int64_t share = m_active.empty() || m_speedLimit <= 0 ? 0 : m_speedLimit / std::int64_t(m_active.size());
    for (const QString &id : m_active) {
        if (const auto it = m_tasks.find(id); it != m_tasks.end())
            it->second->setRecvLimit(share);
    }
}

void CDownManager::announceRunning()
{
    emitOnUiThread(notifier(), &DownloadNotifier::runningCountChanged, runningCount());
}

bool CDownManager::IsDownTaskWaiting(const QString &taskId)
{
    std::lock_guard lock(m_mapMutex);
    return std::any_of(m_waiting.begin(), m_waiting.end(), [&](const Waiting &w) { return w.taskId == taskId; });
}

void CDownManager::setMaxRunning(int count)
{
    {
        std::lock_guard lock(m_mapMutex);
        m_maxRunning = std::max(1, count);
    }
    pump();
}

int CDownManager::maxRunning() const
{
    std::lock_guard lock(m_mapMutex);
    return m_maxRunning;
}

int CDownManager::runningCount() const
{
    std::lock_guard lock(m_mapMutex);
    return int(m_active.size());
}

void CDownManager::setSpeedLimit(std::int64_t bytesPerSecond)
{
    std::lock_guard lock(m_mapMutex);
    m_speedLimit = std::max<std::int64_t>(0, bytesPerSecond);
    shareSpeedLimitLocked();
}

void CDownManager::setRetryDelays(std::vector<std::chrono::milliseconds> delays)
{
    std::lock_guard lock(m_mapMutex);
    m_retryDelays = std::move(delays);
}

std::vector<std::chrono::milliseconds> CDownManager::retryDelays() const
{
    std::lock_guard lock(m_mapMutex);
    return m_retryDelays;
}

void CDownManager::ResumeInterrupted(bool resume)
{
    const std::vector<std::string> ids = CDbManager::instance().TakeResumeList();
    if (!resume)
        return;
    for (const std::string &id : ids) {
        const DownTaskRecord r = CDbManager::instance().GetDownRecord(id);
        if (r.uid.empty() || r.fileStatus == 1)
            continue;
        KLOG_INFO << "resuming the download that ran at exit:[" << id << "]";
        AddDownTask(QString::fromStdString(r.fileName), QString::fromStdString(r.uid),
                    QString::fromStdString(r.fileUrl), QString::fromStdString(r.scheduleSerialNum),
                    QString::fromStdString(r.lectureSerialNum), r.currentScheduleId, r.isStandardClass,
                    r.videoProvider, r.liveDownId);
    }
}

void CDownManager::FollowInstallSettings()
{
    InstallSettings &settings = InstallSettings::instance();
    const auto apply = [&settings] {
        CDownManager &manager = instance();
        manager.setMaxRunning(settings.maxDownloads());
        manager.setSpeedLimit(std::int64_t(settings.speedLimitKBps()) * 1024);
    };
    apply();
    QObject::connect(&settings, &InstallSettings::changed, &settings, apply);
}

// A waiting task stops waiting; a running one is paused. Either way its place goes to the next one.
void CDownManager::PauseDownTask(const QString &taskId)
{
    bool wasWaiting = false;
    {
        std::lock_guard lock(m_mapMutex);
        const auto it = m_tasks.find(taskId);
        if (it == m_tasks.end())
            return;
        wasWaiting = std::any_of(m_waiting.begin(), m_waiting.end(),
                                 [&](const Waiting &w) { return w.taskId == taskId; });
        forgetLocked(taskId);
        if (wasWaiting && !it->second->isRunning())
            m_tasks.erase(it); // never started: idle again, its row stays
        else
            it->second->PauseDown();
    }
    if (wasWaiting)
        emitOnUiThread(notifier(), &DownloadNotifier::downProgress, taskId, -1);
    pump();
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
    pump();
}

void CDownManager::RemoveDownTask(const QString &taskId)
{
    if (auto loader = take(taskId))
        loader->ReleaseReplay();
    pump();
}

bool CDownManager::IsDownTaskIdle(const QString &taskId)
{
    return find(taskId) == nullptr;
}

std::int64_t CDownManager::GetServerFileSize(const std::string &url)
{
    return CDownLoader::GetServerFileSize(url);
}

// The tasks that transfer or wait (not the paused ones) are noted for the next sign-in.
void CDownManager::Shutdown()
{
    std::map<QString, std::shared_ptr<CDownLoader>> tasks;
    std::vector<std::string> interrupted;
    {
        std::lock_guard lock(m_mapMutex);
        for (const QString &id : m_active) {
            if (const auto it = m_tasks.find(id); it != m_tasks.end() && !it->second->isPaused())
                interrupted.push_back(id.toStdString());
        }
        for (const Waiting &w : m_waiting)
            interrupted.push_back(w.taskId.toStdString());
        m_active.clear();
        m_waiting.clear();
        tasks.swap(m_tasks);
    }
    if (!tasks.empty())
        CDbManager::instance().SaveResumeList(interrupted);
    for (auto &[id, loader] : tasks)
        loader->Abandon();
    if (!tasks.empty())
        announceRunning();
}

} // namespace kelo
