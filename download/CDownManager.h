#pragma once

#include "download/DownTaskRecord.h"
#include "service/UserModel.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kelo {

class CDownLoader;
class DownloadNotifier;

// The owner of every download task: settles where a task's file goes and what it is called, creates or reuses
// the task's downloader and drives it. Its events come from notifier().
//
// HTTP tasks go through a queue: at most maxRunning() transfer at once, the others wait in the order they were
// added (downWaiting) and start when one finishes, fails, is paused or deleted. A paused task gives its place
// up; resuming it takes a free place or waits for one. Replay tasks run on the replay engine, outside the
// queue. An optional speed limit is shared equally by the running transfers.
class CDownManager
{
public:
    static CDownManager &instance();

    // The notifier lives in the application's main thread; connect the views to it.
    DownloadNotifier *notifier();

    // The signed-in user: the database follows the user id, replay tasks use the replay domain.
    void SetUser(const UserModel &user);
    std::string replayDomain() const;

    // False when the task was refused before anything started (no user, no folder, no usable name).
    bool AddDownTask(const QString &name, const QString &taskId, const QString &url,
                     const QString &scheduleSerialNum, const QString &lectureSerialNum,
                     std::int64_t currentScheduleId, int isStandardClass, int videoProvider,
                     const std::string &liveDownId);
    void PauseDownTask(const QString &taskId);
    void DeleteDownTask(const QString &taskId);
    void RemoveDownTask(const QString &taskId);
    bool IsDownTaskIdle(const QString &taskId);
    bool IsDownTaskWaiting(const QString &taskId);

    void setMaxRunning(int count); // at least 1
    int maxRunning() const;
    int runningCount() const;
    // All transfers together in bytes per second; 0: no limit.
    void setSpeedLimit(std::int64_t bytesPerSecond);
    // The waits before each new try of a transfer that failed for a network reason (their count is the number
    // of tries); by default 5 s, 30 s and 2 min.
    void setRetryDelays(std::vector<std::chrono::milliseconds> delays);
    std::vector<std::chrono::milliseconds> retryDelays() const;

    // At sign-in: the tasks that were transferring or waiting when the client last ended are added again (from
    // the bytes on disk) when `resume` is on, else forgotten.
    void ResumeInterrupted(bool resume);
    // Applies the queue's settings of the installation now and whenever they change.
    static void FollowInstallSettings();

    static std::int64_t GetServerFileSize(const std::string &url);

    // At quit: ends every running transfer (its record is saved for the next start) and waits for it.
    void Shutdown();

    ~CDownManager();

private:
    CDownManager();

    struct Waiting
    {
        QString taskId;
        std::shared_ptr<CDownLoader> loader;
        bool resumePaused = false; // a paused transfer that resumes, else a prepared task that launches
    };

    std::shared_ptr<CDownLoader> find(const QString &taskId);
    std::shared_ptr<CDownLoader> take(const QString &taskId);
    std::shared_ptr<CDownLoader> loaderFor(const QString &taskId);
    bool resumePaused(const QString &taskId, const std::shared_ptr<CDownLoader> &loader);
    void enqueue(Waiting waiting, const DownTaskRecord &record);
    void forgetLocked(const QString &taskId);
    void pump();
    void workerEnded(const QString &taskId);
    void shareSpeedLimitLocked();
    void announceRunning();

    mutable std::mutex m_sessionMutex;
    std::string m_replayDomain;

    mutable std::mutex m_mapMutex;
    std::map<QString, std::shared_ptr<CDownLoader>> m_tasks;
    std::deque<Waiting> m_waiting;
    std::vector<QString> m_active; // in the order they started
    int m_maxRunning = 3;
    std::int64_t m_speedLimit = 0;
    std::vector<std::chrono::milliseconds> m_retryDelays;
};

} // namespace kelo
