#pragma once

#include "download/DownTaskRecord.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kelo {

class CGrDownLoadManager;
class DownloadNotifier;
class FileTransfer;

// One download task: decides whether a transfer is needed, runs it on a worker thread of its own (libcurl, or
// the replay engine for replay tasks), and reports through the notifier. Owned by the download manager; a
// running worker keeps it alive after the manager has forgotten it.
class CDownLoader : public std::enable_shared_from_this<CDownLoader>
{
public:
    explicit CDownLoader(DownloadNotifier *notifier);
    ~CDownLoader();
    CDownLoader(const CDownLoader &) = delete;
    CDownLoader &operator=(const CDownLoader &) = delete;

    // Takes the record and decides: true means start or resume the transfer. A first HTTP download probes the
    // server's size on the calling thread.
    bool SetUserModel(const DownTaskRecord &record);

    // What the manager calls: the decision and the start, on a worker thread when the size must be probed.
    // releaseOnRefusal: the file was reserved for this task and is deleted when the task is refused.
    void Launch(const DownTaskRecord &record, bool existed, bool releaseOnRefusal);

    void StartDown();
    void PauseDown();
    void ResumeDown();
    void StopDown();
    void ReleaseReplay();
    void Abandon(); // at quit: ends the transfer as a failure (the record is saved) and waits for the worker

    bool isRunning() const { return m_running; }
    DownTaskRecord record() const;

    static std::string UrlEncode(const std::string &url);
    static std::int64_t GetServerFileSize(const std::string &url);

private:
    enum class Decision { Run, Finished, Refused };

    Decision decide(const DownTaskRecord &record);
    void startWorker(void (CDownLoader::*work)());
    void probeAndRun();
    void InitCurl();
    void GrStartDown();
    void notLaunched(Decision decision);
    void refuse();
    void progress(std::int64_t done, std::int64_t total, bool paused);
    void sendProgress(int percent);
    void saveRecord();
    QString taskId() const;

    DownloadNotifier *m_notifier;
    mutable std::mutex m_mutex; // the record and the running transfer
    DownTaskRecord m_record;
    FileTransfer *m_transfer = nullptr;
    std::unique_ptr<CGrDownLoadManager> m_gr;

    std::mutex m_threadMutex;
    std::thread m_thread;
    std::atomic<bool> m_running {false};
    std::atomic<bool> m_paused {false};
    std::atomic<bool> m_stopped {false};
    std::atomic<bool> m_stopSent {false};
    bool m_releaseOnRefusal = false;
    int m_lastPercent = -2;
};

} // namespace kelo
