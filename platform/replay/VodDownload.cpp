/*
 * Downloads one replay file over HTTP(S) into replay.part in the cache folder, renames it to the
 * target path when complete, and reports progress and the end to the sink. Start() checks the
 * settings and launches a worker thread that runs a FileTransfer. Pause() and Resume() act on that
 * transfer, and Resume() after it has ended launches a new one. Stop() and the destructor abort
 * and join the worker, and Stop() also deletes the part file. m_mutex guards the thread, the
 * transfer and the pause flags.
 */
#include "platform/replay/VodDownload.h"

#include "platform/base/Log.h"
#include "platform/replay/FileTransfer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <mutex>
#include <thread>

namespace kelo {

namespace {

bool isHttpAddress(const std::string &text)
{
    const QUrl url(QString::fromStdString(text));
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

class VodDownloadEngine final : public IVodDownload
{
public:
    explicit VodDownloadEngine(IVodDownloadSink *sink)
        : m_sink(sink)
    {
    }

    ~VodDownloadEngine() override { end(); }

    void SetDomain(const std::string &domain) override { m_domain = domain; }
    void SetOption(int option) override { m_option = option; }
    void SetDownloadId(const std::string &downloadId, int) override { m_id = downloadId; }
    void SetFilePath(const std::string &path) override { m_path = path; }
    void SetCachePath(const std::string &folder) override { m_cache = folder; }
    void SetSink(IVodDownloadSink *sink) override { m_sink = sink; }

    int Start() override
    {
        if (!isHttpAddress(m_domain) || m_id.empty() || m_path.empty() || m_cache.empty())
            return VODSTART_BAD_ARGUMENTS;
        if (!QDir().mkpath(QString::fromStdString(m_cache)))
            return VODSTART_NO_CACHE;
        std::lock_guard lock(m_mutex);
        m_started = true;
        launchLocked();
        return 0;
    }

    void Stop() override
    {
        end();
        // Removed after end() has joined the worker, so no transfer still writes to it.
        QFile::remove(partFile());
    }

    void Pause() override
    {
        std::lock_guard lock(m_mutex);
        m_paused = true;
        if (m_transfer)
            m_transfer->setPaused(true);
    }

    void Resume() override
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
        // Once the transfer has ended, and Start() was called, a new transfer is launched instead,
        // which takes its start from whatever the part file holds.
        if (m_running && m_transfer)
            m_transfer->setPaused(false);
        else if (m_started)
            launchLocked();
    }

private:
    QString partFile() const
    {
        return QDir(QString::fromStdString(m_cache)).filePath(QStringLiteral("replay.part"));
    }

    void launchLocked()
    {
        if (m_running)
            return;
        // The worker clears m_running as its last step, so a thread that is ending may still need
        // joining before it is replaced.
        if (m_thread.joinable())
            m_thread.join();
        m_transfer = std::make_shared<FileTransfer>(vodReplayUrl(m_domain, m_id), partFile());
        m_transfer->setPaused(m_paused);
        m_running = true;
        // The worker keeps its own shared reference, so a later launch that replaces m_transfer
        // cannot free a transfer that is still running.
        m_thread = std::thread([this, transfer = m_transfer] { work(*transfer); });
    }

    void end()
    {
        std::thread thread;
        {
            std::lock_guard lock(m_mutex);
            if (m_transfer)
                m_transfer->abort();
            // Joined outside the lock so Pause() and Resume() are not held up by the join.
            thread = std::move(m_thread);
        }
        if (thread.joinable())
            thread.join();
    }

    void report(int status, int percent, int errorCode = 0)
    {
        if (m_sink)
            m_sink->OnVodDownloadStatus(0, status, percent, errorCode);
    }

    void work(FileTransfer &transfer)
    {
        int last = -1;
        QElapsedTimer sinceReport;
        // Reports begin once the total is known: the first as BEGIN, then RUNNING when the percent
        // changes or a second has passed; 50 MB of 200 MB gives 25.
        transfer.setProgress([&](std::int64_t done, std::int64_t total, bool) {
            if (total <= 0)
                return;
            const int percent = int(done * 100 / total);
            if (last < 0)
                report(VODDOWNLOAD_BEGIN, percent);
            else if (percent != last || sinceReport.hasExpired(1000))
                report(VODDOWNLOAD_RUNNING, percent);
            else
                return;
            last = percent;
            sinceReport.start();
        });
        const FileTransfer::Result result = transfer.run();
        finish(result);
        // Cleared only after the result is reported, so a Resume() until then only unpauses the
        // ended transfer.
        m_running = false;
    }

    void finish(const FileTransfer::Result &result)
    {
        // Only end() aborts, from Stop() or destruction, and nothing is reported for either.
        if (result.outcome == FileTransfer::Outcome::Aborted)
            return;
        if (result.outcome == FileTransfer::Outcome::Finished) {
            const QString target = QString::fromStdString(m_path);
            // A rename does not replace an existing file, so the old target is removed first.
            QFile::remove(target);
            if (QFile::rename(partFile(), target)) {
                report(VODDOWNLOAD_FIHISH, 100);
                return;
            }
            KLOG_ERROR << "cannot move the replay to:[" << m_path << "]";
        }
        // The code sent is the HTTP status when it is 300 or above, else libcurl's code.
        report(VODDOWNLOAD_ERROR, 0, result.httpStatus >= 300 ? int(result.httpStatus) : result.curlCode);
    }

    IVodDownloadSink *m_sink = nullptr;
    std::string m_domain;
    std::string m_id;
    std::string m_path;
    std::string m_cache;
    int m_option = 0;

    std::mutex m_mutex;
    std::thread m_thread;
    std::shared_ptr<FileTransfer> m_transfer;
    std::atomic<bool> m_running {false};
    bool m_started = false;
    bool m_paused = false;
};

} // namespace

// The engine's transfers need nothing set up in advance: libcurl initialises itself when its plugin is loaded
// by the first transfer (platform/http/Curl.h) and stays so until the process ends.
void InitVodDownloadEnv() {}

void ClearVodDownloadEnv() {}

std::unique_ptr<IVodDownload> CreateVodDownload(IVodDownloadSink *sink)
{
    return std::make_unique<VodDownloadEngine>(sink);
}

std::string vodReplayUrl(const std::string &domain, const std::string &downloadId)
{
    std::string url = domain;
    if (url.empty() || url.back() != '/')
        url += '/';
    return url + QUrl::toPercentEncoding(QString::fromStdString(downloadId)).toStdString();
}

} // namespace kelo
