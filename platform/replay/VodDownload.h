#pragma once

#include <memory>
#include <string>

namespace kelo {

// The replay-download engine: fetches a recorded lesson by its download id from the replay domain into a
// cache folder, then moves it to the target path. Status reports arrive on the engine's own thread.
enum VodDownloadStatus {
    VODDOWNLOAD_BEGIN = 0, // started; percent is where it starts
    VODDOWNLOAD_RUNNING = 1, // progress (also reported, about once a second, while paused)
    VODDOWNLOAD_FIHISH = 2, // the file is complete at its target path
    VODDOWNLOAD_ERROR = 3, // failed; errorCode is the HTTP status, or the transfer's error number
};

class IVodDownloadSink
{
public:
    virtual ~IVodDownloadSink() = default;
    virtual void OnVodDownloadStatus(int handle, int status, int percent, int errorCode) = 0;
};

class IVodDownload
{
public:
    virtual ~IVodDownload() = default; // stops a running transfer; the cached part stays for a later start

    virtual void SetDomain(const std::string &domain) = 0;
    virtual void SetOption(int option) = 0;
    virtual void SetDownloadId(const std::string &downloadId, int kind) = 0;
    virtual void SetFilePath(const std::string &path) = 0;
    virtual void SetCachePath(const std::string &folder) = 0;
    virtual void SetSink(IVodDownloadSink *sink) = 0;
    virtual int Start() = 0; // 0: started
    virtual void Stop() = 0; // ends the transfer and deletes the cached part
    virtual void Pause() = 0;
    virtual void Resume() = 0; // continues a paused transfer, or starts again after a failure
};

// Enum values of Start() besides 0.
enum VodStartError { VODSTART_BAD_ARGUMENTS = 1, VODSTART_NO_CACHE = 2 };

void InitVodDownloadEnv();
void ClearVodDownloadEnv();
std::unique_ptr<IVodDownload> CreateVodDownload(IVodDownloadSink *sink);

// The address of a replay: the domain (with a "/" at its end), then the percent-encoded id.
std::string vodReplayUrl(const std::string &domain, const std::string &downloadId);

} // namespace kelo
