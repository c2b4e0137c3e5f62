#pragma once

#include "download/DownTaskRecord.h"
#include "platform/replay/FileTransfer.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kelo {

class CGrDownLoadManager;
class DownloadNotifier;
struct TransferFailure;

// One download task: decides whether a transfer is needed, runs it on a worker thread of its own (libcurl, or
// the replay engine for replay tasks), and reports through the notifier. Owned by the download manager; a
// running worker keeps it alive after the manager has forgotten it.
//
// An HTTP task's bytes go to "<file>.part" until the file is complete, then it takes its final name. Stop,
// the row's save and the partial file's removal are decided under the task's lock: a stopped task is never
// saved again, and its partial file is removed by whichever side sees the stop last.
class CDownLoader : public std::enable_shared_from_this<CDownLoader>
{
public:
    explicit CDownLoader(DownloadNotifier *notifier);
    ~CDownLoader();
    CDownLoader(const CDownLoader &) = delete;
    CDownLoader &operator=(const CDownLoader &) = delete;

    // What the manager calls: the decision (a first HTTP download probes the server's size) and the start, on
    // the task's worker thread, so that every event reaches the views queued, also for a task that is complete
    // already. releaseOnRefusal: the file was reserved for this task and is deleted when the task is refused.
    // completeCandidate: a file in the folder with the task's name, taken as the task's own when it has the
    // size the server announces.
    void Prepare(const DownTaskRecord &record, bool existed, bool releaseOnRefusal,
                 const QString &completeCandidate = {});
    void Launch();

    void StartDown();
    void PauseDown();
    void ResumeDown();
    void StopDown();
    void ReleaseReplay();
    void Abandon(); // at quit: ends the transfer as a failure (the record is saved) and waits for the worker

    bool isRunning() const { return m_running; }
    DownTaskRecord record() const;

    // The whole file's size, 0 when it cannot be told; `httpStatus` receives the status of the answer (0 when
    // none came).
    static std::int64_t GetServerFileSize(const std::string &url, long *httpStatus = nullptr);

    // Called on the worker thread with the task id each time a worker ends (finished, failed, stopped,
    // refused or abandoned).
    void setOnWorkerEnded(std::function<void(const QString &taskId)> ended) { m_onWorkerEnded = std::move(ended); }
    // The receive limit of this task's transfers in bytes per second (0: none), applied to a running one too.
    void setRecvLimit(std::int64_t bytesPerSecond);
    bool isPaused() const { return m_paused; }

    // For tests: called on the worker with the task id when a transfer has returned, before its end is settled.
    static void setTransferEndedHook(std::function<void(const QString &taskId)> hook);

private:
    enum class Decision { Run, Finished, Refused };

    Decision decide();
    // The server's size of the task's file; a probe that reaches no server (or a failing one, 5xx) is tried
    // again after the manager's retry delays. Nothing when the task was paused, stopped or abandoned during a
    // wait, or when the last try failed too (the task has failed with its reason then, and may be started
    // again).
    std::optional<std::int64_t> probeSize(const std::string &url, long *httpStatus);
    Decision finishNow();
    bool adoptCompleteFile(std::int64_t size);
    void startWorker(void (CDownLoader::*work)());
    void launchWork();
    void InitCurl();
    std::optional<FileTransfer::Result> runTransfer();
    enum class Settled { Done, Retry };
    Settled settleTransfer(const FileTransfer::Result &result, bool mayRetry);
    bool waitToRetry(int attempt, std::chrono::milliseconds delay);
    void refuseWithReason(const TransferFailure &failure);
    void GrStartDown();
    void refuse();
    void fail(const QString &reason);
    void progress(std::int64_t done, std::int64_t total, bool paused);
    void sendProgress(int percent);
    void saveRecordLocked();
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
    std::atomic<bool> m_abandoned {false};
    std::atomic<std::int64_t> m_recvLimit {0};
    std::condition_variable m_wake; // ends a wait before a retry (with m_mutex)
    std::function<void(const QString &)> m_onWorkerEnded;
    bool m_releaseOnRefusal = false;
    bool m_resume = false; // the task ran before in this session
    QString m_completeCandidate;
    int m_lastPercent = -2;
};

} // namespace kelo
