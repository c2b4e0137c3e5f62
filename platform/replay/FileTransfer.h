#pragma once

#include <QString>

class QFile;

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kelo {

// The "bytes FIRST-LAST/TOTAL" of the last reply a libcurl handle received; false when it has none that names
// a total.
struct ContentRange
{
    std::int64_t first = -1;
    std::int64_t last = -1;
    std::int64_t total = -1;
};
bool lastContentRange(void *curl, ContentRange &range);

// One HTTP(S) file transfer into a local file, run on the calling thread: resumes from the bytes already in
// the file, accepts 200 from offset 0 and 206 for a resume (a 200 to a resume truncates and starts again from
// 0), writes in large blocks and never writes what was not received. Only http and https are allowed, for the
// request and its redirects; TLS is verified. Pause and abort may be requested from any thread.
//
// The whole file's length is the expected total when one is set (the size probe), else the total of the
// reply's Content-Range, else the length of a 200. The transfer is finished only when the file holds exactly
// that many bytes: fewer is a failure that a later run resumes; more is a failure that empties the file, so
// the next run starts again from 0. A 206 whose Content-Range does not start at the file's end, or names
// another total than the expected one, is refused before anything is written.
class FileTransfer
{
public:
    enum class Outcome { Finished, Failed, Aborted, OpenFailed };

    struct Result
    {
        Outcome outcome = Outcome::Failed;
        std::int64_t bytesOnDisk = 0; // the file's length after the last flush
        std::int64_t total = 0; // expected length of the whole file, 0 when unknown
        long httpStatus = 0;
        int curlCode = 0;
        QString error; // why the file could not be opened or written
        bool writeFailed = false; // the local file refused bytes (such as a full disk)
    };

    // done and total count the whole file (total 0 while unknown); called on the transfer's thread.
    using ProgressFn = std::function<void(std::int64_t done, std::int64_t total, bool paused)>;

    FileTransfer(std::string url, QString path);

    void setShare(void *curlShare) { m_share = curlShare; }
    void setConnectTimeout(long seconds) { m_connectTimeout = seconds; }
    void setLowSpeed(long bytesPerSecond, long seconds);
    void setProgress(ProgressFn progress) { m_progress = std::move(progress); }
    void setExpectedTotal(std::int64_t bytes) { m_expectedTotal = bytes; }
    // libcurl's receive limit in bytes per second (0: none); may change from any thread while the transfer
    // runs, and is applied on the transfer's own thread. The receive buffer is chosen for the limit at the
    // start: a limit first set while the transfer runs holds on average but lets bursts of many buffers pass.
    void setMaxRecvSpeed(std::int64_t bytesPerSecond) { m_maxRecvSpeed = bytesPerSecond; }

    void setPaused(bool paused) { m_pauseRequested = paused; }
    bool isPaused() const { return m_pauseRequested; }
    void abort() { m_abort = true; }

    Result run();

    static constexpr std::size_t kWriteBlock = 4 * 1024 * 1024;

private:
    static std::size_t onWrite(char *data, std::size_t size, std::size_t count, void *self);
    static int onProgress(void *self, std::int64_t dlTotal, std::int64_t dlNow, std::int64_t, std::int64_t);
    bool acceptStatus();
    bool acceptRange();
    void restartFromZero();
    void reportStart();
    bool flush();
    void applyRecvSpeed();
    Outcome settle(int curlCode, bool flushed);

    std::string m_url;
    QString m_path;
    void *m_share = nullptr;
    long m_connectTimeout = 60;
    long m_lowSpeedLimit = 1;
    long m_lowSpeedTime = 5;
    ProgressFn m_progress;
    std::int64_t m_expectedTotal = 0;
    std::atomic<bool> m_pauseRequested {false};
    std::atomic<bool> m_abort {false};
    std::atomic<std::int64_t> m_maxRecvSpeed {0};
    std::int64_t m_appliedRecvSpeed = 0;

    // state of the running transfer (its own thread only)
    void *m_curl = nullptr;
    QFile *m_file = nullptr;
    std::string m_buffer;
    std::int64_t m_offset = 0;
    std::int64_t m_flushed = 0;
    std::int64_t m_total = 0; // the whole file's length as this reply announces it, 0 while unknown
    bool m_statusChecked = false;
    bool m_statusRejected = false;
    bool m_writeFailed = false;
    bool m_overrun = false;
    bool m_curlPaused = false;
    QString m_writeError;
};

} // namespace kelo
