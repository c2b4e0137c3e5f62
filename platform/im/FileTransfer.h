#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kelo::im {

// Uploads to and downloads from the service's file store over HTTP(S), one worker thread per transfer.
// Only http and https are allowed, for the request and for redirects; TLS verification stays on. A download
// is written to a temporary name and renamed on HTTP 200 only. Callbacks run on the worker thread.
class FileTransfer
{
public:
    using Id = std::uint64_t;
    using Progress = std::function<void(std::int64_t done, std::int64_t total)>;
    using Done = std::function<void(int code, const std::string &result)>; // 200 + url or path; else an error

    FileTransfer() = default;
    ~FileTransfer(); // stops and waits for every transfer
    FileTransfer(const FileTransfer &) = delete;
    FileTransfer &operator=(const FileTransfer &) = delete;

    // POSTs the file's bytes; the reply is a JSON object whose "url" is the stored file's absolute http(s) URL.
    Id upload(const std::string &url, const std::string &filePath, const std::string &authorization,
              Progress progress, Done done);
    Id download(const std::string &url, const std::string &targetPath, Progress progress, Done done);
    void stop(Id id); // the transfer ends with kResCancelled

    static bool isAllowedUrl(const std::string &url);

private:
    struct Job
    {
        Id id = 0;
        std::atomic<bool> stopped {false};
        std::atomic<bool> finished {false};
        std::thread thread;
    };
    Id start(std::function<void(Job &)> work);
    void reap(); // joins finished workers

    std::mutex m_mutex;
    std::list<std::unique_ptr<Job>> m_jobs;
    Id m_nextId = 1;
};

} // namespace kelo::im
