#pragma once

#include "platform/replay/VodDownload.h"

#include <QString>

#include <atomic>
#include <memory>
#include <string>

namespace kelo {

class DownloadNotifier;

// One replay download through the replay engine: feeds it the task, relays its status reports as download
// events, and cleans up the task's cache folder ("GrVideoCache/<md5 of the target path>/" beside the target).
class CGrDownLoadManager : public IVodDownloadSink
{
public:
    explicit CGrDownLoadManager(DownloadNotifier *notifier);
    // With an engine of the caller's choice (tests); it reports to this manager.
    CGrDownLoadManager(DownloadNotifier *notifier, std::unique_ptr<IVodDownload> engine);
    ~CGrDownLoadManager() override;
    CGrDownLoadManager(const CGrDownLoadManager &) = delete;
    CGrDownLoadManager &operator=(const CGrDownLoadManager &) = delete;

    // 0 when the engine started; otherwise the reason it could not.
    int StartDownload(const std::string &domain, const std::string &taskId, const std::string &liveDownId,
                      const std::string &filePath);
    void StopVod(); // ends the download, deletes the target file and the empty cache folder
    void PauseVod();
    void ResumeVod();
    bool isStarted() const { return m_started; }

    static QString CacheFolder(const std::string &filePath);

    void OnVodDownloadStatus(int handle, int status, int percent, int errorCode) override;

private:
    std::unique_ptr<IVodDownload> m_vod;
    std::string m_downId;
    QString m_cacheFolder;
    std::string m_filePath;
    DownloadNotifier *m_notifier = nullptr;
    std::atomic<bool> m_stopDownload {false};
    bool m_started = false;
};

} // namespace kelo
