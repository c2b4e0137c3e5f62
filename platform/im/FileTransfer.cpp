/*
 * Runs each upload or download on its own worker thread with a libcurl easy handle. start creates
 * a Job that holds the thread and two atomic flags; the worker runs the transfer and then sets
 * finished, and the next call to start joins and drops finished jobs. stop only sets a Job's
 * stopped flag: the progress callback reads it and aborts the transfer, and resultCode then maps
 * that to kResCancelled. Uploads check the URL in the reply, while downloads write to a .part file
 * that is renamed only on success; both paths call done once, on the worker thread.
 */
#include "platform/im/FileTransfer.h"

#include "platform/http/Curl.h"
#include "platform/im/ImTypes.h"

#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/http/SafeCurl.h"

#include <cstdio>
#include <filesystem>

namespace kelo::im {

namespace {

// Time limits handed to setSafeOptions for every handle: the seconds allowed to connect, and the
// minimum bytes per period a transfer must keep up.
constexpr long kConnectTimeoutSeconds = 10;
constexpr long kLowSpeedBytes = 1;
constexpr long kLowSpeedSeconds = 30;

// What onProgress needs: pointers to the worker's Job flag and the caller's Progress. It lives on
// the worker's stack for the whole easy_perform call, because the handle keeps only its address.
struct ProgressState
{
    const std::atomic<bool> *stopped = nullptr;
    const FileTransfer::Progress *progress = nullptr;
    bool upload = false;
};

// libcurl's transfer-info callback. A nonzero return makes libcurl abort with
// CURLE_ABORTED_BY_CALLBACK, so stop takes effect at the next progress tick. Progress is reported
// only once the total is known (above 0), from the counters that state->upload selects; for
// example, a 5000-byte upload at its halfway point reports (2500, 5000).
int onProgress(void *data, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow)
{
    auto *state = static_cast<ProgressState *>(data);
    if (state->stopped->load())
        return 1; // aborts the transfer
    // An empty Progress is allowed, so it is tested before every call.
    if (*state->progress) {
        if (state->upload && ulTotal > 0)
            (*state->progress)(ulNow, ulTotal);
        else if (!state->upload && dlTotal > 0)
            (*state->progress)(dlNow, dlTotal);
    }
    return 0;
}

// Write callback that collects the upload's reply body. Returning the full size*count tells
// libcurl that every byte was taken; returning less would abort the transfer.
size_t appendText(char *data, size_t size, size_t count, void *out)
{
    static_cast<std::string *>(out)->append(data, size * count);
    return size * count;
}

// The common options of every handle: allowed schemes, time-outs, progress with abort.
void prepare(CURL *curl, const std::string &url, ProgressState &state)
{
    http::setSafeOptions(curl, url, http::CurlLimits {kConnectTimeoutSeconds, 0, kLowSpeedBytes, kLowSpeedSeconds});
    http::curlLib().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    http::curlLib().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &onProgress);
    http::curlLib().easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
}

// Maps a finished transfer to the code passed to Done. A stop wins over any curl result, even a
// completed one; a time-out comes next, then any other curl failure. With CURLE_OK, HTTP 200
// becomes kResSuccess and any other status passes through unchanged, so 404 stays 404.
int resultCode(CURLcode rc, long status, const std::atomic<bool> &stopped)
{
    if (stopped.load() || rc == CURLE_ABORTED_BY_CALLBACK)
        return kResCancelled;
    if (rc == CURLE_OPERATION_TIMEDOUT)
        return kResTimeout;
    if (rc != CURLE_OK)
        return kResLocalError;
    return status == 200 ? kResSuccess : int(status);
}

} // namespace

// The jobs are moved out under the lock and joined outside it, so the mutex is not held while
// waiting for workers. Each worker is flagged stopped first, so a running transfer aborts at its
// next progress tick instead of running to the end.
FileTransfer::~FileTransfer()
{
    std::list<std::unique_ptr<Job>> jobs;
    {
        std::lock_guard lock(m_mutex);
        jobs.swap(m_jobs);
    }
    for (auto &job : jobs) {
        job->stopped = true;
        if (job->thread.joinable())
            job->thread.join();
    }
}

// A URL is accepted only if libcurl's parser takes it whole and its scheme is http or https. The
// && chain stops early, so std::string(scheme) is built only after url_get succeeded.
bool FileTransfer::isAllowedUrl(const std::string &url)
{
    CURLU *parsed = http::curlLib().url();
    char *scheme = nullptr;
    bool ok = http::curlLib().url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK
        && http::curlLib().url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
        && (std::string(scheme) == "http" || std::string(scheme) == "https");
    http::curlLib().free(scheme);
    http::curlLib().url_cleanup(parsed);
    return ok;
}

// Called from start with m_mutex held. It joins only workers whose lambda has already returned, so
// each join waits just for the thread to exit. Running jobs stay in the list.
void FileTransfer::reap()
{
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        if ((*it)->finished.load()) {
            (*it)->thread.join();
            it = m_jobs.erase(it);
        } else {
            ++it;
        }
    }
}

// Each Job is heap-allocated and owned by the list, so its address stays fixed while the thread
// uses ref. The thread starts before the push, but the lock is held until then, so reap and the
// destructor never miss it. Ids start at 1 and go up by one per job.
FileTransfer::Id FileTransfer::start(std::function<void(Job &)> work)
{
    std::lock_guard lock(m_mutex);
    reap();
    auto job = std::make_unique<Job>();
    job->id = m_nextId++;
    Job &ref = *job;
    job->thread = std::thread([work = std::move(work), &ref] {
        work(ref);
        ref.finished = true;
    });
    m_jobs.push_back(std::move(job));
    return ref.id;
}

// Unknown or already reaped ids are ignored. The flag is seen at the next progress callback or
// when resultCode runs.
void FileTransfer::stop(Id id)
{
    std::lock_guard lock(m_mutex);
    for (auto &job : m_jobs) {
        if (job->id == id)
            job->stopped = true;
    }
}

FileTransfer::Id FileTransfer::upload(const std::string &url, const std::string &filePath,
                                      const std::string &authorization, Progress progress, Done done)
{
    // The lambda copies url, path, authorization and both callbacks, because it runs after upload
    // has returned.
    return start([=](Job &job) {
        // A refused URL and an unopenable file both end as kResLocalError before any handle is
        // created.
        std::FILE *file = isAllowedUrl(url) ? std::fopen(filePath.c_str(), "rb") : nullptr;
        if (!file) {
            done(kResLocalError, {});
            return;
        }
        std::error_code ec;
        // If the size cannot be read, the declared body size becomes 0 below.
        const auto size = std::filesystem::file_size(filePath, ec);
        CURL *curl = http::curlLib().easy_init();
        ProgressState state {&job.stopped, &progress, true};
        prepare(curl, url, state);
        std::string reply;
        curl_slist *headers = http::curlLib().slist_append(nullptr, "Content-Type: application/octet-stream");
        if (!authorization.empty())
            headers = http::curlLib().slist_append(headers, ("Authorization: " + authorization).c_str());
        http::curlLib().easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        http::curlLib().easy_setopt(curl, CURLOPT_POST, 1L);
        // No read function is set, so libcurl's default read function takes the body from this
        // FILE*.
        http::curlLib().easy_setopt(curl, CURLOPT_READDATA, file);
        http::curlLib().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(ec ? 0 : size));
        http::curlLib().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendText);
        http::curlLib().easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        const CURLcode rc = http::curlLib().easy_perform(curl);
        long status = 0;
        http::curlLib().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        http::curlLib().slist_free_all(headers);
        http::curlLib().easy_cleanup(curl);
        std::fclose(file);
        int code = resultCode(rc, status, job.stopped);
        // Success also requires the reply's "url" field to be an allowed http(s) URL. Otherwise a
        // 200 becomes kResServerError and no URL is handed on.
        const auto body = json::parseObject(reply);
        const std::string stored = body ? json::textOf(*body, "url") : std::string();
        if (code == kResSuccess && !isAllowedUrl(stored))
            code = kResServerError;
        KLOG_DEBUG << "upload url:[" << url << "] code:[" << code << "]";
        done(code, code == kResSuccess ? stored : std::string());
    });
}

FileTransfer::Id FileTransfer::download(const std::string &url, const std::string &targetPath, Progress progress,
                                        Done done)
{
    return start([=](Job &job) {
        // Writing to <target>.part means a partial or failed download never takes the target's
        // name.
        const std::string temporary = targetPath + ".part";
        std::FILE *file = isAllowedUrl(url) ? std::fopen(temporary.c_str(), "wb") : nullptr;
        if (!file) {
            done(kResLocalError, {});
            return;
        }
        CURL *curl = http::curlLib().easy_init();
        ProgressState state {&job.stopped, &progress, false};
        prepare(curl, url, state);
        // No write function is set, so libcurl's default writes the body into this FILE*.
        http::curlLib().easy_setopt(curl, CURLOPT_WRITEDATA, file);
        const CURLcode rc = http::curlLib().easy_perform(curl);
        long status = 0;
        http::curlLib().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        http::curlLib().easy_cleanup(curl);
        // fclose flushes buffered data. A failed close means the file may be incomplete, so it
        // turns a success into kResLocalError.
        const bool flushed = std::fclose(file) == 0;
        int code = resultCode(rc, status, job.stopped);
        if (code == kResSuccess && !flushed)
            code = kResLocalError;
        std::error_code ec;
        if (code == kResSuccess)
            std::filesystem::rename(temporary, targetPath, ec);
        // On failure, or if the rename fails, the part file is removed. A failed rename after a
        // 200 becomes kResLocalError; other codes stay as they were.
        if (code != kResSuccess || ec) {
            std::filesystem::remove(temporary, ec);
            code = code == kResSuccess ? kResLocalError : code;
        }
        KLOG_DEBUG << "download url:[" << url << "] code:[" << code << "]";
        done(code, code == kResSuccess ? targetPath : std::string());
    });
}

} // namespace kelo::im
