#include "platform/http/HttpTool.h"

#include "platform/base/Log.h"
#include "platform/http/Curl.h"
#include "platform/http/SafeCurl.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kelo::http {

namespace {

constexpr int kPollTimeoutMs = 1000;

std::atomic<long> timeoutCapMs {0};

long effectiveTimeoutMs(long requested)
{
    const long timeout = requested > 0 ? requested : HttpTool::kDefaultTimeoutMs;
    const long cap = timeoutCapMs.load();
    return cap > 0 ? std::min(timeout, cap) : timeout;
}

struct Transfer
{
    RequestId id = 0;
    HttpRequest request;
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    std::string response;

    ~Transfer()
    {
        if (easy)
            curlLib().easy_cleanup(easy);
        curlLib().slist_free_all(headers);
    }
};

size_t appendBody(char *data, size_t size, size_t count, void *user)
{
    static_cast<Transfer *>(user)->response.append(data, size * count);
    return size * count;
}

int reportProgress(void *user, curl_off_t downTotal, curl_off_t downNow, curl_off_t, curl_off_t)
{
    static_cast<Transfer *>(user)->request.progress(downNow, downTotal);
    return 0;
}

curl_slist *headerList(const HttpRequest &request)
{
    curl_slist *list = nullptr;
    for (const auto &[name, value] : request.headers) {
        // "Name;" is libcurl's way of sending a header whose value is empty
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curlLib().slist_append(list, line.c_str());
    }
    // no "Expect: 100-continue" round trip before a body
    return curlLib().slist_append(list, "Expect:");
}

void configure(Transfer &t, CURLSH *share)
{
    CURL *e = t.easy;
    const HttpRequest &r = t.request;
    setSafeOptions(e, r.url, CurlLimits {0, effectiveTimeoutMs(r.timeoutMs)});
    curlLib().easy_setopt(e, CURLOPT_VERBOSE, 0L);
    curlLib().easy_setopt(e, CURLOPT_SHARE, share);
    curlLib().easy_setopt(e, CURLOPT_WRITEFUNCTION, appendBody);
    curlLib().easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curlLib().easy_setopt(e, CURLOPT_PRIVATE, &t);
    if (r.isPost()) {
        curlLib().easy_setopt(e, CURLOPT_POST, 1L);
        curlLib().easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
        curlLib().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
    } else {
        curlLib().easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    t.headers = headerList(r);
    curlLib().easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    if (r.progress) {
        curlLib().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curlLib().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, reportProgress);
        curlLib().easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    }
}

} // namespace

class HttpTool::Worker
{
public:
    // libcurl is loaded by the worker thread (Curl.h): creating the tool costs the caller nothing.
    Worker() { m_thread = std::thread([this] { run(); }); }

    ~Worker()
    {
        wake([this] { m_stopping = true; });
        m_thread.join();
        curlLib().multi_cleanup(m_multi); // loaded by the worker, which has ended
        curlLib().share_cleanup(m_share);
    }

    RequestId start(HttpRequest request)
    {
        auto transfer = std::make_unique<Transfer>();
        transfer->request = std::move(request);
        RequestId id = 0;
        wake([&] {
            if (m_stopping)
                return;
            id = transfer->id = ++m_lastId;
            m_live.insert(id);
            m_added.push_back(std::move(transfer));
        });
        return id;
    }

    bool cancel(RequestId id)
    {
        bool removed = false;
        wake([&] {
            removed = m_live.erase(id) != 0;
            if (removed)
                m_cancelled.push_back(id);
        });
        return removed;
    }

private:
    // Changes the shared state under the lock, then wakes the worker from its wait. Before the worker has
    // its multi handle it has not waited yet, and it reads the state before its first wait; the worker
    // itself picks up what its own completions start before it waits again.
    template<typename Change>
    void wake(Change change)
    {
        CURLM *multi = nullptr;
        {
            std::lock_guard lock(m_mutex);
            change();
            multi = m_multiShared;
        }
        if (multi && std::this_thread::get_id() != m_thread.get_id())
            curlLib().multi_wakeup(multi);
        m_changed.notify_all();
    }

    // Until a transfer has something to do or the state changed. Without a multi handle (libcurl missing)
    // requests fail as they are taken, and the worker waits for the next one.
    void waitForWork()
    {
        if (m_multi) {
            curlLib().multi_poll(m_multi, nullptr, 0, kPollTimeoutMs, nullptr);
            return;
        }
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopping || !m_added.empty() || !m_cancelled.empty(); });
    }

    void initialise()
    {
        const CurlApi &curl = curlLib();
        m_share = curl.share_init();
        curl.share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        m_multi = curl.multi_init();
        std::lock_guard lock(m_mutex);
        m_multiShared = m_multi;
    }

    void run()
    {
        initialise();
        while (takeQueued()) {
            int running = 0;
            curlLib().multi_perform(m_multi, &running);
            collectFinished();
            if (!hasQueued())
                waitForWork();
        }
        failRemaining();
    }

    bool hasQueued()
    {
        std::lock_guard lock(m_mutex);
        return !m_added.empty() || !m_cancelled.empty();
    }

    // Adds new requests and removes cancelled ones; false once the tool is ending.
    bool takeQueued()
    {
        std::vector<std::unique_ptr<Transfer>> added;
        std::vector<RequestId> cancelled;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return false;
            added.swap(m_added);
            cancelled.swap(m_cancelled);
        }
        for (auto &t : added)
            begin(std::move(t));
        for (RequestId id : cancelled)
            drop(id);
        return true;
    }

    void begin(std::unique_ptr<Transfer> t)
    {
        t->easy = curlLib().easy_init();
        if (!t->easy) {
            complete(*t, HttpReply {});
            return;
        }
        configure(*t, m_share);
        if (curlLib().multi_add_handle(m_multi, t->easy) != CURLM_OK) {
            complete(*t, HttpReply {});
            return;
        }
        const RequestId id = t->id;
        m_running.emplace(id, std::move(t));
    }

    void drop(RequestId id)
    {
        const auto it = m_running.find(id);
        if (it == m_running.end())
            return; // cancelled before it began, or finished meanwhile
        curlLib().multi_remove_handle(m_multi, it->second->easy);
        m_running.erase(it);
    }

    void collectFinished()
    {
        int queued = 0;
        while (CURLMsg *msg = curlLib().multi_info_read(m_multi, &queued)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            Transfer *t = nullptr;
            curlLib().easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            HttpReply reply;
            reply.ret = msg->data.result == CURLE_OK;
            curlLib().easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &reply.status);
            if (!reply.ret) {
                KLOG_DEBUG << "curl:[" << curlLib().easy_strerror(msg->data.result) << "] url:[" << t->request.url
                           << "]";
            }
            reply.body = std::move(t->response);
            curlLib().multi_remove_handle(m_multi, t->easy);
            const auto owned = m_running.extract(t->id);
            complete(*t, reply);
        }
    }

    // Runs the completion unless the request was cancelled; exactly once either way.
    void complete(Transfer &t, const HttpReply &reply)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_live.erase(t.id) == 0)
                return;
        }
        if (t.request.completion)
            t.request.completion(reply);
    }

    void failRemaining()
    {
        std::vector<std::unique_ptr<Transfer>> added;
        {
            std::lock_guard lock(m_mutex);
            added.swap(m_added);
        }
        for (auto &[id, t] : m_running) {
            curlLib().multi_remove_handle(m_multi, t->easy);
            complete(*t, HttpReply {});
        }
        m_running.clear();
        for (auto &t : added)
            complete(*t, HttpReply {});
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    RequestId m_lastId = 0;
    std::unordered_set<RequestId> m_live;
    std::vector<std::unique_ptr<Transfer>> m_added;
    std::vector<RequestId> m_cancelled;
    CURLM *m_multiShared = nullptr; // the multi handle once the worker has it, for waking it

    // worker thread only
    std::unordered_map<RequestId, std::unique_ptr<Transfer>> m_running;
    CURLM *m_multi = nullptr; // the worker's own, also read by the destructor after the join
    CURLSH *m_share = nullptr;
    std::thread m_thread;
};

HttpTool::HttpTool()
    : m_worker(std::make_unique<Worker>())
{
}

HttpTool::~HttpTool() = default;

HttpTool &HttpTool::instance()
{
    static HttpTool tool;
    return tool;
}

void HttpTool::capTimeouts(long ms)
{
    timeoutCapMs = ms;
}

RequestId HttpTool::start(HttpRequest request)
{
    return m_worker->start(std::move(request));
}

bool HttpTool::cancel(RequestId id)
{
    return m_worker->cancel(id);
}

} // namespace kelo::http
