/*
 * Runs one download task on a worker thread of its own. Prepare stores the task's record, and
 * Launch starts a worker that decides what to do: it probes the server for the file's size, checks
 * disk space and looks for a complete file already on disk. It then either fetches the file over
 * HTTP into a part file that is renamed when complete, or hands a task whose videoProvider is 2 to
 * CGrDownLoadManager. The record is guarded by m_mutex and saved through CDbManager unless the
 * task was stopped. Progress and outcomes reach DownloadNotifier on the UI thread. Pause, resume,
 * stop and abandon may come from other threads; they reach the running transfer through m_transfer
 * and cut retry waits short through m_wake.
 */
#include "download/CDownLoader.h"

#include "download/CDbManager.h"
#include "download/CDownManager.h"
#include "download/CGrDownLoadManager.h"
#include "download/DownloadNotifier.h"
#include "download/FileNames.h"
#include "download/TransferFailure.h"
#include "platform/base/Log.h"
#include "platform/base/UiThread.h"
#include "platform/http/Curl.h"
#include "platform/http/SafeCurl.h"
#include "platform/replay/FileTransfer.h"
#include "service/Encoding.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>

namespace kelo {

namespace {

constexpr std::int64_t kSmallestFile = 162; // error pages and failed probes are not downloads
constexpr long kProbeConnectTimeout = 10;
constexpr long kProbeTimeoutMs = 30000;
constexpr long kConnectTimeout = 60;

// The DNS cache all transfers share; libcurl serialises access through these callbacks.
class DnsShare
{
public:
    // Registers the DNS data for sharing and passes this object as the callback data, so every
    // lock or unlock from any handle lands on the one member mutex.
    DnsShare()
        : m_share(http::curlLib().share_init())
    {
        http::curlLib().share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        http::curlLib().share_setopt(m_share, CURLSHOPT_LOCKFUNC, &DnsShare::lock);
        http::curlLib().share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &DnsShare::unlock);
        http::curlLib().share_setopt(m_share, CURLSHOPT_USERDATA, this);
    }
    CURLSH *handle() const { return m_share; }

private:
    // The same mutex serves every kind of shared data and every access mode; only DNS is shared,
    // so one lock is enough.
    static void lock(CURL *, curl_lock_data, curl_lock_access, void *self)
    {
        static_cast<DnsShare *>(self)->m_mutex.lock();
    }
    static void unlock(CURL *, curl_lock_data, void *self)
    {
        static_cast<DnsShare *>(self)->m_mutex.unlock();
    }

    CURLSH *m_share;
    std::mutex m_mutex;
};

CURLSH *dnsShare()
{
    // The object is never deleted, so handles that still point at the share never see it freed.
    static auto *share
        = new DnsShare; // lives as long as the process: transfers may outlast static destruction
    return share->handle();
}

// Both probes use the same short connect and total limits and join the shared DNS cache.
void setProbeOptions(CURL *curl, const std::string &url)
{
    http::setSafeOptions(curl, url, http::CurlLimits {kProbeConnectTimeout, kProbeTimeoutMs});
    http::curlLib().easy_setopt(curl, CURLOPT_SHARE, dnsShare());
}

// Returning fewer bytes than offered makes libcurl abort at the first body chunk, after the status
// and headers have already been read.
std::size_t stopAtBody(char *, std::size_t, std::size_t, void *)
{
    return 0;
}

// The second way of asking: a GET that stops when the body starts.
std::int64_t probeByGet(const std::string &url, long *httpStatus)
{
    // The result of easy_perform is ignored here, because the write callback makes it fail on
    // purpose once a body arrives; only the status and length are used.
    CURL *curl = http::curlLib().easy_init();
    setProbeOptions(curl, url);
    http::curlLib().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &stopAtBody);
    http::curlLib().easy_perform(curl);
    long status = 0;
    curl_off_t length = -1;
    http::curlLib().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    http::curlLib().easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    http::curlLib().easy_cleanup(curl);
    if (httpStatus)
        *httpStatus = status;
    // A status of 0 means no response came at all.
    if (status == 0) {
        KLOG_ERROR << "InternetOpenUrl failed.url:[" << url << "]";
        return 0;
    }
    if (status != 200) {
        KLOG_ERROR << "dwStatusCode is not 200.dwStatusCode:[" << status << "]";
        return 0;
    }
    // An unknown length (-1) or an empty body both count as size 0.
    return length > 0 ? length : 0;
}

// Set by a test's thread while workers of earlier tasks may still be ending: read and written under its lock.
struct TransferEndedHook
{
    std::mutex mutex;
    std::function<void(const QString &)> hook;
};

TransferEndedHook &transferEndedHook()
{
    static TransferEndedHook hook;
    return hook;
}

// The complete part takes the final name (replacing what is there, such as an older version's placeholder).
bool moveIntoPlace(const QString &path, std::int64_t size)
{
    // Renames only when the part file holds exactly the expected number of bytes; a short or
    // oversized part keeps its name.
    const QString part = PartFilePath(path);
    if (QFileInfo(part).size() != size)
        return false;
    // std::rename is used on the encoded names, so an existing file at the final path is replaced
    // instead of causing a failure.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        KLOG_ERROR << "cannot give the download its name:[" << path << "] errno:[" << errno << "]";
        return false;
    }
    return true;
}

std::int64_t freeBytes(const std::string &filePath)
{
    // Measures the folder that holds the target file.
    const QString folder = QFileInfo(QString::fromStdString(filePath)).absolutePath();
    KLOG_VERB << "getDeskResidue Disk Name:[" << folder << "]";
    const QStorageInfo storage(folder);
    // An invalid volume reports 0 free bytes, so decide refuses any file of positive size there.
    return storage.isValid() ? storage.bytesAvailable() : 0;
}

} // namespace

CDownLoader::CDownLoader(DownloadNotifier *notifier)
    : m_notifier(notifier)
{
}

CDownLoader::~CDownLoader()
{
    // The worker thread holds a shared reference to this object, so the last reference can be
    // dropped on that thread; joining itself would throw, so it is detached instead.
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach(); // the worker held the last reference and is ending now
    else
        m_thread.join();
}

DownTaskRecord CDownLoader::record() const
{
    std::lock_guard lock(m_mutex);
    return m_record;
}

QString CDownLoader::taskId() const
{
    std::lock_guard lock(m_mutex);
    return QString::fromStdString(m_record.uid);
}

void CDownLoader::setTransferEndedHook(std::function<void(const QString &)> hook)
{
    TransferEndedHook &ended = transferEndedHook();
    std::lock_guard lock(ended.mutex);
    ended.hook = std::move(hook);
}

void CDownLoader::saveRecordLocked()
{
    // StopDown sets m_stopped, after which nothing is written back. A late save would otherwise
    // bring back a row the user deleted.
    if (!m_stopped) // a deleted task's row stays deleted
        CDbManager::instance().SaveDownRecord(m_record);
}

// Asks for the first byte: a server that takes ranges names the whole file's size in Content-Range, also when
// its bodies come short; one that does not answers 200 with the whole length.
std::int64_t CDownLoader::GetServerFileSize(const std::string &url, long *httpStatus)
{
    // Sends a GET with no body read and a range of just byte 0.
    CURL *curl = http::curlLib().easy_init();
    setProbeOptions(curl, url);
    http::curlLib().easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
    http::curlLib().easy_setopt(curl, CURLOPT_NOBODY, 1L);
    http::curlLib().easy_setopt(curl, CURLOPT_RANGE, "0-0");
    const CURLcode code = http::curlLib().easy_perform(curl);
    long status = 0;
    curl_off_t length = -1;
    http::curlLib().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    http::curlLib().easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    ContentRange range;
    // For example, "Content-Range: bytes 0-0/5000" on a 206 gives 5000, where the Content-Length
    // alone would be 1.
    if (status == 206 && lastContentRange(curl, range) && range.first == 0)
        length = range.total;
    http::curlLib().easy_cleanup(curl);
    if (httpStatus)
        *httpStatus = status;
    if (code != CURLE_OK) {
        KLOG_ERROR << "curl failed.url:" << url << "]";
        return 0;
    }
    if (status >= 400) { // the length of an error page is not the file's
        KLOG_ERROR << "dwStatusCode is not 200.dwStatusCode:[" << status << "]";
        return 0;
    }
    // When the length is still unknown, a second probe by plain GET is tried. That probe also
    // overwrites *httpStatus.
    return length > 0 ? length : probeByGet(url, httpStatus);
}

CDownLoader::Decision CDownLoader::decide()
{
    const DownTaskRecord r = record();
    // A known total size means the task was sized before, so it is not probed again. It runs again
    // unless every byte is already there.
    if (r.totleSize != 0) {
        KLOG_DEBUG << "重新下载";
        return r.totleSize != r.currSize ? Decision::Run : finishNow();
    }
    // Replay tasks are not probed: the row is saved and the work goes on.
    if (r.isReplay()) {
        std::lock_guard lock(m_mutex);
        saveRecordLocked();
        return Decision::Run;
    }
    long status = 0;
    const std::optional<std::int64_t> probed = probeSize(escapeQuery(r.fileUrl), &status);
    // probeSize has already reported the failure or the pause, so nothing more is done here.
    if (!probed)
        return Decision::Finished;
    const std::int64_t size = *probed;
    KLOG_DEBUG << "首次下载 fileSize:[" << size << "]";
    // Only a size of 0 combined with a status that TransferFailure classes as Refused marks the
    // task failed with a reason; other zero sizes fall through to the checks below.
    if (const TransferFailure failure = TransferFailure::ofProbeStatus(status);
        size == 0 && failure.kind == TransferFailure::Kind::Refused) {
        refuseWithReason(failure);
        return Decision::Finished;
    }
    if (adoptCompleteFile(size))
        return finishNow();
    // The disk-space check comes before the minimum-size check, so a low disk is reported even for
    // tiny files.
    const std::int64_t free = freeBytes(r.filePath);
    if (free < size) {
        KLOG_DEBUG << "磁盘空间不足,文件路径:[" << r.filePath << "] diskFreeSize:[" << free << "] fileSize:["
                   << size << "]";
        emitOnUiThread(m_notifier, &DownloadNotifier::diskSpaceLow);
        return Decision::Refused;
    }
    if (size <= kSmallestFile) {
        KLOG_DEBUG << "课程文件大小小于162,down_file_url:[" << r.fileUrl << "]";
        return Decision::Refused;
    }
    {
        std::lock_guard lock(m_mutex);
        // The probed size is kept in the record even when the file already matches it, because
        // finishNow relies on totleSize.
        m_record.totleSize = size;
        if (size != r.currSize) {
            saveRecordLocked();
            return Decision::Run;
        }
    }
    return finishNow();
}

std::optional<std::int64_t> CDownLoader::probeSize(const std::string &url, long *httpStatus)
{
    // With N retry delays there are at most N+1 probes. For example, 3 delays give probes at
    // attempts 0 to 3, and the fourth unreachable answer ends the task.
    const std::vector<std::chrono::milliseconds> delays = CDownManager::instance().retryDelays();
    for (std::size_t attempt = 0;; ++attempt) {
        const std::int64_t size = GetServerFileSize(url, httpStatus);
        // A server that answers with a 4xx status, or answers normally, is not retried. Only no
        // answer at all, or a 5xx status, counts as unreachable. *httpStatus must be non-null
        // here.
        const bool unreachable = size == 0 && (*httpStatus == 0 || *httpStatus >= 500);
        if (!unreachable)
            return size;
        if (attempt == 0) // the row shows the countdown and the failure
            emitOnUiThread(m_notifier, &DownloadNotifier::downAddTask, record());
        if (attempt == delays.size()) { // kept like a transfer that failed: the row offers the start again
            {
                std::lock_guard lock(m_mutex);
                m_record.fileStatus = 0;
                saveRecordLocked();
            }
            fail(TransferFailure::ofProbeStatus(*httpStatus).reason);
            return std::nullopt;
        }
        if (!waitToRetry(int(attempt + 1), delays[attempt])) {
            if (!m_stopped) { // paused: the row offers the start again
                // -2 never equals a percent, so the -1 that follows is always sent, even if -1 was
                // the last value sent.
                m_lastPercent = -2;
                sendProgress(-1);
            }
            return std::nullopt;
        }
    }
}

// The task is complete: an HTTP task's part takes the final name (a part that is not complete runs instead).
CDownLoader::Decision CDownLoader::finishNow()
{
    // The lock is held across the rename, so StopDown cannot remove the part file in the middle of
    // it. The notification is sent only after unlocking.
    std::unique_lock lock(m_mutex);
    if (m_stopped)
        return Decision::Finished; // the stop has told the views
    if (!m_record.isReplay()) {
        const QString path = QString::fromStdString(m_record.filePath);
        // A file already at the final path with the right size is accepted without a rename.
        if (QFileInfo(path).size() != m_record.totleSize && !moveIntoPlace(path, m_record.totleSize))
            return Decision::Run;
    }
    m_record.fileStatus = 1;
    m_record.currSize = m_record.totleSize;
    m_record.down_curr_percent = 100;
    saveRecordLocked();
    const QString id = QString::fromStdString(m_record.uid);
    lock.unlock();
    // A code of 0 marks a completed download; StopDown uses 101 for a stopped one.
    emitOnUiThread(m_notifier, &DownloadNotifier::downFinished, id, 0);
    return Decision::Finished;
}

// A complete file with the task's name whose row was lost: it becomes this task's file instead of a new copy.
bool CDownLoader::adoptCompleteFile(std::int64_t size)
{
    // m_completeCandidate is set by Prepare; an empty or missing candidate is simply not a file,
    // and so it is not adopted.
    std::lock_guard lock(m_mutex);
    const QFileInfo candidate(m_completeCandidate);
    if (size <= kSmallestFile || !candidate.isFile() || candidate.size() != size)
        return false;
    KLOG_INFO << "the file is complete already:[" << m_completeCandidate << "]";
    // The part file reserved under the task's own path is removed, because the task now points at
    // the candidate file instead.
    QFile::remove(PartFilePath(QString::fromStdString(m_record.filePath))); // the name reserved for a copy
    m_record.filePath = m_completeCandidate.toStdString();
    m_record.totleSize = m_record.currSize = size;
    return true;
}

// This must come before Launch: the worker reads the record, the resume flag, the refusal rule and
// the candidate that are stored here.
void CDownLoader::Prepare(const DownTaskRecord &record, bool existed, bool releaseOnRefusal,
                          const QString &completeCandidate)
{
    std::lock_guard lock(m_mutex);
    m_record = record;
    m_resume = existed;
    m_releaseOnRefusal = releaseOnRefusal;
    m_completeCandidate = completeCandidate;
}

void CDownLoader::Launch()
{
    startWorker(&CDownLoader::launchWork);
}

void CDownLoader::launchWork()
{
    // Runs on the worker thread, so probing and waiting between retries never block the caller of
    // Launch.
    const Decision decision = decide();
    if (decision == Decision::Refused)
        refuse();
    // A stop that came while decide was running ends the work before anything is announced.
    if (decision != Decision::Run || m_stopped)
        return;
    const DownTaskRecord r = record();
    emitOnUiThread(m_notifier, &DownloadNotifier::downAddTask, r);
    // Replay tasks are handed off to CGrDownLoadManager, and the worker ends here.
    if (r.videoProvider == 2) {
        if (m_resume)
            ResumeDown();
        else
            GrStartDown();
        return;
    }
    m_paused = false;
    // The HTTP transfer runs on this same worker thread, so no second worker is started.
    InitCurl();
}

void CDownLoader::refuse()
{
    const QString part = PartFilePath(QString::fromStdString(record().filePath));
    // Only an empty part file is removed, and only when the caller asked for this; a part file
    // that holds bytes is kept.
    if (m_releaseOnRefusal && QFileInfo(part).size() == 0)
        QFile::remove(part);
    emitOnUiThread(m_notifier, &DownloadNotifier::downRefused, taskId());
}

// The server refused the file outright: the task is kept as failed (only "重新下载" is offered) with the reason.
void CDownLoader::refuseWithReason(const TransferFailure &failure)
{
    DownTaskRecord r;
    {
        std::lock_guard lock(m_mutex);
        // A status of -1 marks the row as failed; fail() then sends the reason and a progress of
        // -1.
        m_record.fileStatus = -1;
        saveRecordLocked();
        r = m_record;
    }
    const QString part = PartFilePath(QString::fromStdString(r.filePath));
    if (m_releaseOnRefusal && QFileInfo(part).size() == 0)
        QFile::remove(part);
    emitOnUiThread(m_notifier, &DownloadNotifier::downAddTask, r);
    fail(failure.reason);
}

void CDownLoader::fail(const QString &reason)
{
    const QString id = taskId();
    KLOG_ERROR << "download failed:[" << id << "] " << reason;
    emitOnUiThread(m_notifier, &DownloadNotifier::downFailed, id, reason);
    // The -2 sentinel makes sure the -1 that follows reaches the views.
    m_lastPercent = -2;
    sendProgress(-1);
}

void CDownLoader::startWorker(void (CDownLoader::*work)())
{
    std::lock_guard threadLock(m_threadMutex);
    // At most one worker runs at a time; a call made while one is running does nothing.
    if (m_running.exchange(true))
        return;
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach(); // started again from the end of its own worker (the queue's next task)
    else if (m_thread.joinable())
        m_thread.join(); // the previous worker has finished its work
    // The lambda holds a shared reference to this object, so the object cannot be destroyed
    // mid-work; this requires the object to be owned by a shared_ptr. m_running is cleared before
    // m_onWorkerEnded runs, so that callback can start this loader again.
    m_thread = std::thread([self = shared_from_this(), work] {
        (self.get()->*work)();
        self->m_running = false;
        if (self->m_onWorkerEnded)
            self->m_onWorkerEnded(self->taskId());
    });
}

void CDownLoader::StartDown()
{
    const DownTaskRecord r = record();
    // A loader that was never prepared has no uid and starts nothing.
    if (r.uid.empty())
        return;
    if (r.videoProvider == 2)
        GrStartDown();
    else
        startWorker(&CDownLoader::InitCurl);
}

// Runs the transfer; a network failure is tried again after each of the manager's retry delays (the transfer
// resumes from the bytes on disk), unless the task is paused, stopped or abandoned meanwhile.
void CDownLoader::InitCurl()
{
    m_lastPercent = -2;
    const std::vector<std::chrono::milliseconds> delays = CDownManager::instance().retryDelays();
    for (std::size_t attempt = 0;; ++attempt) {
        const std::optional<FileTransfer::Result> result = runTransfer();
        // A retry is allowed only while delays remain, so delays[attempt] below is always in
        // range. With no delays, a failure is final at once.
        if (!result || settleTransfer(*result, attempt < delays.size()) == Settled::Done)
            return;
        if (!waitToRetry(int(attempt + 1), delays[attempt])) {
            // A pause, stop or abandon during the wait leaves the row showing -1.
            m_lastPercent = -2;
            sendProgress(-1);
            return;
        }
    }
}

// One transfer; nothing when the task was stopped (its partial file is gone).
std::optional<FileTransfer::Result> CDownLoader::runTransfer()
{
    const DownTaskRecord r = record();
    const QString part = PartFilePath(QString::fromStdString(r.filePath));
    // Bytes are written to the part file, and the transfer is told the known total so it resumes
    // from what is already on disk.
    FileTransfer transfer(escapeQuery(r.fileUrl), part);
    transfer.setExpectedTotal(r.totleSize);
    transfer.setShare(dnsShare());
    transfer.setConnectTimeout(kConnectTimeout);
    transfer.setLowSpeed(1, 5);
    transfer.setMaxRecvSpeed(m_recvLimit);
    transfer.setProgress(
        [this](std::int64_t done, std::int64_t total, bool paused) { progress(done, total, paused); });
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return std::nullopt; // the stop has removed what there was
        // The pointer to this stack object is published under the lock, so PauseDown, StopDown,
        // Abandon and setRecvLimit can act on the live transfer. It is cleared again before the
        // function returns.
        m_transfer = &transfer;
        // A pause that came before the transfer existed is applied here.
        transfer.setPaused(m_paused);
    }
    const FileTransfer::Result result = transfer.run();
    std::function<void(const QString &)> hook;
    {
        TransferEndedHook &ended = transferEndedHook();
        std::lock_guard lock(ended.mutex);
        // The hook is copied under its lock and called outside it, so a test can replace the hook
        // while this call is running.
        hook = ended.hook;
    }
    if (hook)
        hook(QString::fromStdString(r.uid));

    std::lock_guard lock(m_mutex);
    m_transfer = nullptr;
    if (m_stopped) {
        // Removing the file here, after run() has returned, means nothing is still writing it.
        QFile::remove(part); // the stop has told the views already
        return std::nullopt;
    }
    return result;
}

CDownLoader::Settled CDownLoader::settleTransfer(const FileTransfer::Result &result, bool mayRetry)
{
    std::unique_lock lock(m_mutex);
    const QString path = QString::fromStdString(m_record.filePath);
    const QString id = QString::fromStdString(m_record.uid);
    // A part file that cannot be opened is never retried.
    if (result.outcome == FileTransfer::Outcome::OpenFailed) {
        lock.unlock();
        fail(QStringLiteral("cannot open %1: %2").arg(PartFilePath(path), result.error));
        return Settled::Done;
    }
    // Finished counts only if the rename also succeeds; otherwise the row keeps status 0 and the
    // bytes stay in the part file.
    const bool finished
        = result.outcome == FileTransfer::Outcome::Finished && moveIntoPlace(path, result.bytesOnDisk);
    m_record.currSize = result.bytesOnDisk;
    if (result.total > 0 || finished)
        m_record.totleSize = result.total > 0 ? result.total : result.bytesOnDisk;
    // For example, 512 of 2048 bytes gives 25. The check on totleSize avoids dividing by zero when
    // the size is unknown.
    if (m_record.totleSize > 0)
        m_record.down_curr_percent = int(m_record.currSize * 100 / m_record.totleSize);
    m_record.fileStatus = finished ? 1 : 0;
    if (finished)
        m_record.fileTime = TodayText();
    saveRecordLocked();
    lock.unlock();
    if (finished) {
        emitOnUiThread(m_notifier, &DownloadNotifier::downFinished, id, 0);
        return Settled::Done;
    }
    // After Abandon, a failure is not reported. Network failures are retried only while retries
    // remain and the task is not paused.
    if (result.outcome == FileTransfer::Outcome::Failed && !m_abandoned) {
        const TransferFailure failure = TransferFailure::of(result);
        if (failure.kind == TransferFailure::Kind::Network && mayRetry && !m_paused)
            return Settled::Retry;
        fail(failure.reason);
        return Settled::Done;
    }
    // This covers a paused or aborted transfer, an abandoned task, or a finished transfer whose
    // rename failed: the row shows -1 so the start is offered again.
    m_lastPercent = -2;
    sendProgress(-1);
    return Settled::Done;
}

// False when the task was paused, stopped or abandoned during the wait.
bool CDownLoader::waitToRetry(int attempt, std::chrono::milliseconds delay)
{
    KLOG_INFO << "retrying download:[" << taskId() << "] attempt:[" << attempt << "] in ms:[" << delay.count()
              << "]";
    emitOnUiThread(m_notifier, &DownloadNotifier::downRetrying, taskId(), attempt, int(delay.count()));
    std::unique_lock lock(m_mutex);
    // wait_for returns true when the predicate becomes true, meaning a pause, stop or abandon woke
    // the wait; that case returns false. A timeout returns true, so the retry goes ahead.
    return !m_wake.wait_for(lock, delay, [this] { return m_stopped || m_paused || m_abandoned; });
}

void CDownLoader::setRecvLimit(std::int64_t bytesPerSecond)
{
    std::lock_guard lock(m_mutex);
    // The limit is stored for later transfers and also applied at once to a running one.
    m_recvLimit = bytesPerSecond;
    if (m_transfer)
        m_transfer->setMaxRecvSpeed(bytesPerSecond);
}

void CDownLoader::progress(std::int64_t done, std::int64_t total, bool paused)
{
    // Reports without a known total are dropped, since no percent can be worked out.
    if (total <= 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_record.currSize = done;
        m_record.totleSize = total;
    }
    // For example, 750 of 1000 bytes gives 75. A paused transfer reports -1.
    sendProgress(paused ? -1 : int(done * 100 / total));
}

void CDownLoader::sendProgress(int percent)
{
    // Repeated percents are not sent again, so each value is emitted once while it holds.
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    emitOnUiThread(m_notifier, &DownloadNotifier::downProgress, taskId(), percent);
}

void CDownLoader::GrStartDown()
{
    std::unique_lock lock(m_mutex);
    // Only one replay manager exists per loader. A call while one exists does nothing, even if its
    // start failed; ResumeDown clears a failed one first.
    if (m_gr)
        return;
    m_gr = std::make_unique<CGrDownLoadManager>(m_notifier);
    const int ret = m_gr->StartDownload(CDownManager::instance().replayDomain(), m_record.uid,
                                        m_record.liveDownId, m_record.filePath);
    const QString id = QString::fromStdString(m_record.uid);
    lock.unlock();
    if (ret != 0) {
        KLOG_VERB << "StartDownload nRet:[" << ret << "]";
        emitOnUiThread(m_notifier, &DownloadNotifier::downProgress, id, -1); // the views offer it again
    }
}

void CDownLoader::PauseDown()
{
    std::lock_guard lock(m_mutex);
    if (m_record.videoProvider == 2) {
        if (m_gr)
            m_gr->PauseVod();
        return;
    }
    // The flag stops the retry loop from retrying, pauses a running transfer, and wakes a waiting
    // retry so it ends.
    m_paused = true;
    if (m_transfer)
        m_transfer->setPaused(true);
    m_wake.notify_all();
}

void CDownLoader::ResumeDown()
{
    std::unique_lock lock(m_mutex);
    if (m_record.videoProvider == 2) {
        // A finished replay only releases its manager. A manager that started is resumed, and any
        // other is discarded and started again.
        if (m_record.fileStatus == 1) {
            m_gr.reset();
        } else if (m_gr && m_gr->isStarted()) {
            m_gr->ResumeVod();
        } else {
            m_gr.reset(); // a start that failed is tried again whole
            lock.unlock();
            GrStartDown();
        }
        return;
    }
    m_paused = false;
    // A running transfer is simply unpaused; without one, a new worker starts the transfer again
    // from the bytes on disk.
    if (m_transfer) {
        m_transfer->setPaused(false);
        return;
    }
    const bool hasTask = !m_record.uid.empty();
    lock.unlock();
    if (hasTask)
        startWorker(&CDownLoader::InitCurl);
}

void CDownLoader::StopDown()
{
    std::unique_lock lock(m_mutex);
    if (m_record.videoProvider == 2 && m_gr)
        m_gr->StopVod();
    // After this flag is set, the record is never saved again, and any later worker or wait ends
    // early.
    m_stopped = true;
    m_wake.notify_all();
    if (m_transfer)
        m_transfer->abort(); // the worker removes the partial file when the transfer returns
    else if (m_record.fileStatus != 1 && !m_record.filePath.empty())
        QFile::remove(PartFilePath(QString::fromStdString(m_record.filePath))); // no worker writes it again
    const QString id = QString::fromStdString(m_record.uid);
    lock.unlock();
    // m_stopSent makes sure the views are told of the stop only once, whatever the number of
    // calls.
    if (!m_stopSent.exchange(true))
        emitOnUiThread(m_notifier, &DownloadNotifier::downFinished, id, 101);
}

void CDownLoader::Abandon()
{
    {
        std::lock_guard lock(m_mutex);
        // Abandoning suppresses failure reports and ends retry waits and the transfer, without
        // removing files.
        m_abandoned = true;
        m_wake.notify_all();
        if (m_transfer)
            m_transfer->abort();
        m_gr.reset();
    }
    std::thread thread;
    {
        std::lock_guard threadLock(m_threadMutex);
        // The thread is taken out under its own lock and joined outside m_mutex, because the
        // ending worker still needs m_mutex to finish.
        thread = std::move(m_thread);
    }
    // Abandon can run on the worker itself, which cannot join itself, so that thread is detached
    // instead.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
    else if (thread.joinable())
        thread.detach();
}

void CDownLoader::ReleaseReplay()
{
    std::lock_guard lock(m_mutex);
    // Drops the replay manager while leaving the record and any HTTP transfer as they are.
    m_gr.reset();
}

} // namespace kelo
