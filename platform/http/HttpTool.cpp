#include "platform/http/HttpTool.h"

#include "platform/base/Log.h"
#include "platform/http/SafeCurl.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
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
            curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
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
        list = curl_slist_append(list, line.c_str());
    }
    // no "Expect: 100-continue" round trip before a body
    return curl_slist_append(list, "Expect:");
}

void configure(Transfer &t, CURLSH *share)
{
    CURL *e = t.easy;
    const HttpRequest &r = t.request;
    setSafeOptions(e, r.url, CurlLimits {0, effectiveTimeoutMs(r.timeoutMs)});
    curl_easy_setopt(e, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(e, CURLOPT_SHARE, share);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    if (r.isPost()) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    t.headers = headerList(r);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    if (r.progress) {
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, reportProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    }
}

} // namespace

class HttpTool::Worker
{
public:
    Worker()
    {
        curl_global_init(CURL_GLOBAL_ALL);
        m_share = curl_share_init();
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        m_multi = curl_multi_init();
        m_thread = std::thread([this] { run(); });
    }

    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        curl_multi_wakeup(m_multi);
        m_thread.join();
        curl_multi_cleanup(m_multi);
        curl_share_cleanup(m_share);
        curl_global_cleanup();
    }

    RequestId start(HttpRequest request)
    {
        auto transfer = std::make_unique<Transfer>();
        transfer->request = std::move(request);
        RequestId id = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return 0;
            id = transfer->id = ++m_lastId;
            m_live.insert(id);
            m_added.push_back(std::move(transfer));
        }
        // the worker picks up what its own completions start before it waits again
        if (std::this_thread::get_id() != m_thread.get_id())
            curl_multi_wakeup(m_multi);
        return id;
    }

    bool cancel(RequestId id)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_live.erase(id) == 0)
                return false;
            m_cancelled.push_back(id);
        }
        curl_multi_wakeup(m_multi);
        return true;
    }

private:
    void run()
    {
        while (takeQueued()) {
            int running = 0;
            curl_multi_perform(m_multi, &running);
            collectFinished();
            if (!hasQueued())
                curl_multi_poll(m_multi, nullptr, 0, kPollTimeoutMs, nullptr);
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
        t->easy = curl_easy_init();
        if (!t->easy) {
            complete(*t, HttpReply {});
            return;
        }
        configure(*t, m_share);
        if (curl_multi_add_handle(m_multi, t->easy) != CURLM_OK) {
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
        curl_multi_remove_handle(m_multi, it->second->easy);
        m_running.erase(it);
    }

    void collectFinished()
    {
        int queued = 0;
        while (CURLMsg *msg = curl_multi_info_read(m_multi, &queued)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            Transfer *t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            HttpReply reply;
            reply.ret = msg->data.result == CURLE_OK;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &reply.status);
            if (!reply.ret) {
                KLOG_DEBUG << "curl:[" << curl_easy_strerror(msg->data.result) << "] url:[" << t->request.url
                           << "]";
            }
            reply.body = std::move(t->response);
            curl_multi_remove_handle(m_multi, t->easy);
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
            curl_multi_remove_handle(m_multi, t->easy);
            complete(*t, HttpReply {});
        }
        m_running.clear();
        for (auto &t : added)
            complete(*t, HttpReply {});
    }

    std::mutex m_mutex;
    bool m_stopping = false;
    RequestId m_lastId = 0;
    std::unordered_set<RequestId> m_live;
    std::vector<std::unique_ptr<Transfer>> m_added;
    std::vector<RequestId> m_cancelled;

    // worker thread only
    std::unordered_map<RequestId, std::unique_ptr<Transfer>> m_running;
    CURLM *m_multi = nullptr;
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
