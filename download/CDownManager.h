#pragma once

#include "service/UserModel.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kelo {

class CDownLoader;
class DownloadNotifier;

// The owner of every download task: settles where a task's file goes and what it is called, creates or reuses
// the task's downloader and drives it. Its events come from notifier().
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

    static std::int64_t GetServerFileSize(const std::string &url);

    // At quit: ends every running transfer (its record is saved for the next start) and waits for it.
    void Shutdown();

    ~CDownManager();

private:
    CDownManager();

    std::shared_ptr<CDownLoader> find(const QString &taskId);
    std::shared_ptr<CDownLoader> take(const QString &taskId);

    mutable std::mutex m_sessionMutex;
    std::string m_replayDomain;

    std::mutex m_mapMutex;
    std::map<QString, std::shared_ptr<CDownLoader>> m_tasks;
};

} // namespace kelo
