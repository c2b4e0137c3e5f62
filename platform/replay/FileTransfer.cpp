#include "platform/replay/FileTransfer.h"

#include "platform/base/Log.h"
#include "platform/http/Curl.h"
#include "platform/http/SafeCurl.h"

#include <QFile>

#include <sys/file.h>

#include <algorithm>
#include <cstdio>

namespace kelo {

namespace {

constexpr long kReceiveBuffer = 512 * 1024;
constexpr long kSmallestReceiveBuffer = 1024;

// libcurl (7.88) reads up to 100 buffers in a row while the socket has data before its speed limit makes it
// wait, so a limited transfer gets a buffer of about a thousandth of its limit: its bursts stay near 0.1 s.
long receiveBufferFor(std::int64_t limit)
{
    return limit > 0 ? long(std::clamp<std::int64_t>(limit / 1000, kSmallestReceiveBuffer, kReceiveBuffer))
                     : kReceiveBuffer;
}

struct EasyHandle
{
    CURL *curl = http::curlLib().easy_init();
    ~EasyHandle() { http::curlLib().easy_cleanup(curl); }
};

} // namespace

bool lastContentRange(void *curl, ContentRange &range)
{
    curl_header *header = nullptr;
    long long first = -1;
    long long last = -1;
    long long total = -1;
    if (http::curlLib().easy_header(static_cast<CURL *>(curl), "Content-Range", 0, CURLH_HEADER, -1, &header) != CURLHE_OK
        || std::sscanf(header->value, "bytes %lld-%lld/%lld", &first, &last, &total) != 3)
        return false;
    range = {first, last, total};
    return true;
}

FileTransfer::FileTransfer(std::string url, QString path)
    : m_url(std::move(url))
    , m_path(std::move(path))
{
}

void FileTransfer::setLowSpeed(long bytesPerSecond, long seconds)
{
    m_lowSpeedLimit = bytesPerSecond;
    m_lowSpeedTime = seconds;
}

FileTransfer::Result FileTransfer::run()
{
    Result result;
    QFile file(m_path);
    // Opened for this transfer alone: a second writer (another client of the same user) is refused.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        result.outcome = Outcome::OpenFailed;
        result.error = file.errorString();
        return result;
    }
    if (::flock(file.handle(), LOCK_EX | LOCK_NB) != 0) {
        result.outcome = Outcome::OpenFailed;
        result.error = QStringLiteral("the file is being written by another download");
        return result;
    }
    m_file = &file;
    m_offset = file.size();
    m_flushed = 0;
    m_total = m_expectedTotal;
    m_statusChecked = m_statusRejected = m_writeFailed = m_curlPaused = m_overrun = false;
    m_buffer.clear();
    if (m_total > 0 && m_offset > m_total) {
        KLOG_WARN << "the file is longer than the server's:[" << m_offset << "/" << m_total
                  << "], starting again from 0";
        restartFromZero();
    }
    if (m_total > 0 && m_offset == m_total) { // complete already: nothing to ask for
        m_file = nullptr;
        result.outcome = Outcome::Finished;
        result.bytesOnDisk = result.total = m_total;
        return result;
    }
    m_buffer.reserve(kWriteBlock);
    file.seek(m_offset);

    EasyHandle easy;
    CURL *curl = easy.curl;
    m_curl = curl;
    http::setSafeOptions(curl, m_url, http::CurlLimits {m_connectTimeout, 0, m_lowSpeedLimit, m_lowSpeedTime});
    http::curlLib().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &FileTransfer::onWrite);
    http::curlLib().easy_setopt(curl, CURLOPT_WRITEDATA, this);
    http::curlLib().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    http::curlLib().easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    http::curlLib().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &FileTransfer::onProgress);
    if (m_share)
        http::curlLib().easy_setopt(curl, CURLOPT_SHARE, static_cast<CURLSH *>(m_share));
    http::curlLib().easy_setopt(curl, CURLOPT_BUFFERSIZE, receiveBufferFor(m_maxRecvSpeed));
    // The resume as a plain range, so that a server answering 200 reaches acceptStatus() instead of failing
    // inside libcurl.
    m_appliedRecvSpeed = -1;
    applyRecvSpeed();
    const std::string range = std::to_string(m_offset) + "-";
    if (m_offset > 0)
        http::curlLib().easy_setopt(curl, CURLOPT_RANGE, range.c_str());

    const CURLcode code = http::curlLib().easy_perform(curl);
    if (code == CURLE_OK && !m_statusChecked)
        acceptStatus(); // an empty body never reached the write callback
    const bool flushed = flush();
    http::curlLib().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.httpStatus);
    result.curlCode = int(code);
    result.outcome = settle(int(code), flushed);
    result.bytesOnDisk = m_offset + m_flushed;
    result.total = m_total;
    result.writeFailed = m_writeFailed;
    if (m_writeFailed)
        result.error = m_writeError;
    m_curl = nullptr;
    m_file = nullptr;
    file.close();
    if (result.outcome == Outcome::Failed)
        KLOG_WARN << "transfer failed, curl:[" << int(code) << "] status:[" << result.httpStatus
                  << "] write failed:[" << m_writeFailed << "] bytes:[" << result.bytesOnDisk << "/"
                  << result.total << "]";
    return result;
}

// Finished only with exactly the whole file on disk. More than the whole file cannot be trusted at all.
FileTransfer::Outcome FileTransfer::settle(int curlCode, bool flushed)
{
    const std::int64_t onDisk = m_offset + m_flushed;
    if (m_overrun || (m_total > 0 && onDisk > m_total)) {
        KLOG_WARN << "the reply runs past the file's size:[" << m_total << "], starting again from 0";
        restartFromZero();
        return Outcome::Failed;
    }
    if (m_abort)
        return Outcome::Aborted;
    if (curlCode != CURLE_OK || !flushed || m_statusRejected)
        return Outcome::Failed;
    if (m_total > 0 && onDisk < m_total) {
        KLOG_WARN << "the reply ended at:[" << onDisk << "] of:[" << m_total << "]";
        return Outcome::Failed;
    }
    return Outcome::Finished;
}

void FileTransfer::restartFromZero()
{
    m_buffer.clear();
    m_offset = 0;
    m_flushed = 0;
    if (!m_file->resize(0) || !m_file->seek(0))
        m_writeFailed = true;
}

// 200 from the start, 206 for a resume. A 200 answering a resume carries the whole file: start it again.
bool FileTransfer::acceptStatus()
{
    m_statusChecked = true;
    long status = 0;
    http::curlLib().easy_getinfo(static_cast<CURL *>(m_curl), CURLINFO_RESPONSE_CODE, &status);
    if (m_offset > 0 && status == 206 && acceptRange())
        return true;
    if (status == 200) {
        if (m_offset > 0) {
            KLOG_INFO << "the server ignored the resume at:[" << m_offset << "], starting again from 0";
            restartFromZero();
        }
        curl_off_t length = -1;
        http::curlLib().easy_getinfo(static_cast<CURL *>(m_curl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (m_total <= 0 && length > 0)
            m_total = length;
        return !m_writeFailed;
    }
    m_statusRejected = true;
    return false;
}

// A 206 continues this file only when its Content-Range ("bytes FIRST-LAST/TOTAL") starts where the file ends
// and names the whole file's length the transfer expects.
bool FileTransfer::acceptRange()
{
    ContentRange range;
    if (!lastContentRange(m_curl, range) || range.first != m_offset || range.last < range.first
        || range.last >= range.total || (m_expectedTotal > 0 && range.total != m_expectedTotal)) {
        KLOG_WARN << "a partial reply that does not continue the file at:[" << m_offset << "/" << m_expectedTotal
                  << "], range:[" << range.first << "-" << range.last << "/" << range.total << "]";
        return false;
    }
    m_total = range.total;
    return true;
}

// The position the transfer starts from, before its first bytes are counted.
void FileTransfer::reportStart()
{
    if (m_progress)
        m_progress(m_offset, m_total, m_pauseRequested);
}

bool FileTransfer::flush()
{
    if (m_buffer.empty() || m_writeFailed)
        return !m_writeFailed;
    const qint64 written = m_file->write(m_buffer.data(), qint64(m_buffer.size()));
    if (written > 0)
        m_flushed += written;
    if (written != qint64(m_buffer.size())) {
        m_writeError = m_file->errorString();
        KLOG_ERROR << "cannot write the file:[" << m_path << "] " << m_writeError;
        m_writeFailed = true;
    }
    m_buffer.clear();
    return !m_writeFailed;
}

std::size_t FileTransfer::onWrite(char *data, std::size_t size, std::size_t count, void *self)
{
    auto *t = static_cast<FileTransfer *>(self);
    const std::size_t bytes = size * count;
    if (t->m_abort || !t->m_file)
        return 0;
    if (!t->m_statusChecked) {
        if (!t->acceptStatus())
            return 0;
        t->reportStart();
    }
    if (t->m_total > 0
        && t->m_offset + t->m_flushed + std::int64_t(t->m_buffer.size() + bytes) > t->m_total) {
        t->m_overrun = true;
        return 0;
    }
    if (t->m_buffer.size() + bytes > kWriteBlock && !t->flush())
        return 0;
    t->m_buffer.append(data, bytes);
    return bytes;
}

// Pause changes are applied here: libcurl takes them only from the thread that runs the transfer, and keeps
// calling this while the transfer is paused.
int FileTransfer::onProgress(void *self, std::int64_t dlTotal, std::int64_t dlNow, std::int64_t, std::int64_t)
{
    auto *t = static_cast<FileTransfer *>(self);
    if (t->m_abort)
        return 1;
    t->applyRecvSpeed();
    const bool paused = t->m_pauseRequested;
    if (paused != t->m_curlPaused) {
        t->m_curlPaused = paused;
        http::curlLib().easy_pause(static_cast<CURL *>(t->m_curl), paused ? CURLPAUSE_RECV : CURLPAUSE_CONT);
    }
    if (t->m_progress && t->m_statusChecked) {
        const std::int64_t total = t->m_total > 0 ? t->m_total : (dlTotal > 0 ? t->m_offset + dlTotal : 0);
        t->m_progress(t->m_offset + dlNow, total, paused);
    }
    return 0;
}

// The limit is read by libcurl at each step of the transfer, so a change takes effect while it runs.
void FileTransfer::applyRecvSpeed()
{
    const std::int64_t limit = m_maxRecvSpeed;
    if (limit == m_appliedRecvSpeed)
        return;
    m_appliedRecvSpeed = limit;
    http::curlLib().easy_setopt(static_cast<CURL *>(m_curl), CURLOPT_MAX_RECV_SPEED_LARGE, curl_off_t(limit));
}

} // namespace kelo
