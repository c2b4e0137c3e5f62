/*
 * Runs the start-up version check as two chained requests on the HTTP worker: the client API's
 * "getServerVersion" answers with the version file's address, then that file is fetched and
 * compared with the local version. A CheckState shared by the reply handlers and the
 * PendingVersionCheck carries the result. Every reply path ends in finish(), which wakes the
 * thread blocked in wait().
 */
#include "app/UpdateCheck.h"

#include "app/VersionCheck.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "service/ServiceReply.h"
#include "service/ServiceRequest.h"

#include <QDir>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace kelo::update {

namespace {

constexpr long kVersionRequestTimeoutMs = 5000;

} // namespace

// Shared by the waiting thread and the reply handlers on the HTTP worker.
struct CheckState
{
    // Guards pending and target; wait() reads both under it.
    std::mutex mutex;
    std::condition_variable ended;
    bool pending = true;
    UpdateTarget target;

    // The default empty target means no update; the result is stored before pending flips, all
    // under the lock, so the waiter never sees a half-written target.
    void finish(UpdateTarget result = {})
    {
        std::lock_guard lock(mutex);
        target = std::move(result);
        pending = false;
        ended.notify_all();
    }
};

namespace {

UpdateTarget decide(const std::string &localVersion, const VersionFile &file, const QString &updateBoxDir)
{
    KLOG_INFO << "localVersion:[" << localVersion << "] serverVersion:[" << file.version << "]";
    switch (compareVersions(localVersion, file.version)) {
    case VersionOrder::LocalOlder: {
        KLOG_INFO << "Need Update.";
        QDir().mkpath(updateBoxDir);
        return {file.url, updateBoxDir + installerFileName(file.url)};
    }
    case VersionOrder::Equal:
        KLOG_INFO << "the local version is latest.";
        return {};
    // Both fall through to the log line after the switch and give no update.
    case VersionOrder::LocalNewer:
    case VersionOrder::Malformed:
        break;
    }
    KLOG_INFO << "服务器版本低.";
    return {};
}

void OnPostVersionCallback(const std::shared_ptr<CheckState> &state, const http::HttpReply &reply,
                           const std::string &localVersion, const QString &updateBoxDir)
{
    // A failed reply or empty body gives no version file and so an empty target.
    const auto file = reply.ret && !reply.body.empty() ? parseVersionFile(reply.body) : std::nullopt;
    state->finish(file ? decide(localVersion, *file, updateBoxDir) : UpdateTarget {});
}

void OnGetVersionCallback(const std::shared_ptr<CheckState> &state, const http::HttpReply &reply,
                          const std::string &localVersion, const QString &updateBoxDir)
{
    // Each early return still calls finish(), so wait() cannot block past the requests' outcome.
    if (!reply.succeeded()) {
        state->finish();
        return;
    }
    const ClientApiReply api = readClientApiReply(reply.body);
    const std::string address = json::textOf(api.result, "versionAppDomain");
    // The address must be a non-empty string member of an object result.
    if (!api.ok() || !api.result.isObject() || !json::member(api.result, "versionAppDomain").isString()
        || address.empty()) {
        state->finish();
        return;
    }
    KLOG_INFO << "serverVersion:[" << address << "]";
    // The shared state is captured by value, keeping it alive until the second reply has been
    // handled.
    service::send(service::versionFileRequest(address, [=](const http::HttpReply &fileReply) {
        OnPostVersionCallback(state, fileReply, localVersion, updateBoxDir);
    }));
}

} // namespace

PendingVersionCheck::PendingVersionCheck(std::shared_ptr<CheckState> state)
    : m_state(std::move(state))
{
}

UpdateTarget PendingVersionCheck::wait() const
{
    std::unique_lock lock(m_state->mutex);
    // The predicate covers spurious wake-ups and a finish() that came before wait() was called;
    // the result is returned as a copy, so wait() may be called again.
    m_state->ended.wait(lock, [this] { return !m_state->pending; });
    return m_state->target;
}

PendingVersionCheck startStartupVersionCheck(const std::string &localVersion, const QString &updateBoxDir)
{
    auto state = std::make_shared<CheckState>();
    service::send(service::clientApiCall(
        "getServerVersion",
        [=](const http::HttpReply &reply) { OnGetVersionCallback(state, reply, localVersion, updateBoxDir); },
        kVersionRequestTimeoutMs));
    return PendingVersionCheck(state);
}

// Blocks the calling thread until the check ends.
UpdateTarget runStartupVersionCheck(const std::string &localVersion, const QString &updateBoxDir)
{
    return startStartupVersionCheck(localVersion, updateBoxDir).wait();
}

} // namespace kelo::update
