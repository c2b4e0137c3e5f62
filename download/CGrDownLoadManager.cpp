/*
 * Drives one replay download through an IVodDownload engine and turns the engine's status reports
 * into DownloadNotifier events. StartDownload records the task id, target path and cache folder,
 * sets up the engine and starts it. OnVodDownloadStatus then reads those fields, plus the atomic
 * m_stopDownload flag that PauseVod and ResumeVod set, and queues events for the UI thread.
 * StopVod and the finish report both try to remove the cache folder.
 */
#include "download/CGrDownLoadManager.h"

#include "download/DownloadNotifier.h"
#include "platform/base/Log.h"
#include "platform/base/UiThread.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kelo {

namespace {

// StartDownload returns this when there is no engine, so callers get a nonzero result, as they do
// when Start fails.
constexpr int kNoEngine = -1;

} // namespace

// m_vod is declared before m_notifier, so CreateVodDownload receives this manager before
// m_notifier is set.
CGrDownLoadManager::CGrDownLoadManager(DownloadNotifier *notifier)
    : m_vod(CreateVodDownload(this))
    , m_notifier(notifier)
{
}

CGrDownLoadManager::CGrDownLoadManager(DownloadNotifier *notifier, std::unique_ptr<IVodDownload> engine)
    : m_vod(std::move(engine))
    , m_notifier(notifier)
{
    // A null engine is accepted: every method checks m_vod, and StartDownload then returns
    // kNoEngine.
    if (m_vod)
        m_vod->SetSink(this);
}

// The engine goes first: its thread may still be reporting into the fields below until it has joined.
CGrDownLoadManager::~CGrDownLoadManager()
{
    m_vod.reset();
}

// The MD5 of the path's UTF-8 bytes, as 32 hex digits, names the folder, so the same target always
// maps to the same cache folder. For example, "/home/u/a.mp4" gives "/home/u/GrVideoCache/<hex>/".
QString CGrDownLoadManager::CacheFolder(const std::string &filePath)
{
    const QString path = QString::fromStdString(filePath);
    const QByteArray md5 = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex();
    return QFileInfo(path).absolutePath() + QStringLiteral("/GrVideoCache/") + QString::fromLatin1(md5)
        + QLatin1Char('/');
}

int CGrDownLoadManager::StartDownload(const std::string &domain, const std::string &taskId,
                                      const std::string &liveDownId, const std::string &filePath)
{
    if (!m_vod)
        return kNoEngine;
    // These fields are read later by OnVodDownloadStatus and StopVod, so they are set before
    // Start.
    m_downId = taskId;
    m_cacheFolder = CacheFolder(filePath);
    m_vod->SetDomain(domain);
    m_vod->SetOption(0);
    m_vod->SetDownloadId(liveDownId, 1);
    m_filePath = filePath;
    m_vod->SetFilePath(filePath);
    m_vod->SetCachePath(m_cacheFolder.toStdString());
    m_vod->SetSink(this);
    const int ret = m_vod->Start();
    // Only a zero from Start counts as started; isStarted() reports this value.
    m_started = ret == 0;
    return ret;
}

void CGrDownLoadManager::StopVod()
{
    if (m_vod)
        m_vod->Stop();
    // This runs even without an engine or before any StartDownload; with an empty m_filePath, the
    // remove simply fails.
    QFile::remove(QString::fromStdString(m_filePath));
    // QDir::rmdir removes only an empty folder, so a cache folder that still holds files stays on
    // disk.
    QDir().rmdir(m_cacheFolder);
}

void CGrDownLoadManager::PauseVod()
{
    if (m_vod)
        m_vod->Pause();
    // Once this is set, every running report shows -1 instead of a percentage.
    m_stopDownload = true;
}

void CGrDownLoadManager::ResumeVod()
{
    // Cleared before Resume, so the first running report after resuming carries the real
    // percentage.
    m_stopDownload = false;
    if (m_vod)
        m_vod->Resume();
}

// On the engine's thread: only this object's fields are touched; the events reach the UI thread queued. The
// engine object itself is released later by the task's owner, never from inside its own report.
void CGrDownLoadManager::OnVodDownloadStatus(int, int status, int percent, int errorCode)
{
    const QString id = QString::fromStdString(m_downId);
    switch (status) {
    case VODDOWNLOAD_BEGIN:
        emitOnUiThread(m_notifier, &DownloadNotifier::downProgress, id, percent);
        KLOG_VERB << "VODDOWNLOAD_BEGIN m_downId:[" << m_downId << "] iPercent:[" << percent << "]";
        break;
    case VODDOWNLOAD_RUNNING: {
        // The flag is read once, so the logged value and the emitted value agree even if PauseVod
        // changes it meanwhile.
        const bool stopped = m_stopDownload;
        const int value = stopped ? -1 : percent;
        emitOnUiThread(m_notifier, &DownloadNotifier::downProgress, id, value);
        KLOG_VERB << "VODDOWNLOAD_RUNNING m_downId:[" << m_downId << "] m_stopDownload:[" << stopped
                  << "] nPos : [" << value << "] iPercent : [" << percent << "]";
        break;
    }
    case VODDOWNLOAD_FIHISH:
        // The cache folder is removed before downFinished is emitted.
        QDir().rmdir(m_cacheFolder);
        KLOG_VERB << "VODDOWNLOAD_FIHISH m_downId:[" << m_downId << "] iPercent:[" << percent << "]";
        emitOnUiThread(m_notifier, &DownloadNotifier::downFinished, id, 0);
        break;
    case VODDOWNLOAD_ERROR:
        KLOG_VERB << "VODDOWNLOAD_ERROR iErrorCode:[" << errorCode << "]";
        // An error reaches the UI as progress -1, the same value a paused task shows. No
        // downFinished is sent for it.
        emitOnUiThread(m_notifier, &DownloadNotifier::downProgress, id, -1);
        break;
    default:
        break;
    }
}

} // namespace kelo
