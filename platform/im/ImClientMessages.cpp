// Sending, the message log and attachments of the IM client.
#include "platform/im/ImClient.h"

#include "platform/im/ImTools.h"

#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <cctype>

namespace kelo::im {

namespace {

// MQTT v5 reason code "Not authorized", which ackCode reports as kResMuted.
constexpr int kNotAuthorised = 0x87;

// Maps the tracker's outcome to acknowledgement codes. The no-answer marker gives kResTimeout, any
// reason below 0x80 gives success, and 0x87 gives kResMuted. Every other failure gives
// kResServerError, so 0x10 gives kResSuccess and 0x97 gives kResServerError.
int ackCode(int reason)
{
    if (reason == PublishTracker::kNoAnswer)
        return kResTimeout;
    if (reason < 0x80)
        return kResSuccess; // 0x10 "no matching subscribers" is a success
    return reason == kNotAuthorised ? kResMuted : kResServerError;
}

// These are the types whose attachment names a file. startSend uploads one only when a local path
// is set and the attachment has no url yet.
bool carriesFile(const ImMessage &msg)
{
    return msg.type == kMsgImage || msg.type == kMsgAudio || msg.type == kMsgFile || msg.type == kMsgVideo;
}

// Returns "" when the text is not a JSON object or has no "url". An empty result is what makes
// startSend upload first.
std::string attachUrl(const std::string &attach)
{
    const auto root = json::parseObject(attach);
    return root ? json::textOf(*root, "url") : std::string();
}

// The attachment with the stored file's address, and the file's digest, size, name and extension where the
// sender left them out.
std::string attachWithUrl(const std::string &attach, const std::string &url, const std::string &localPath)
{
    // An attachment that does not parse as an object starts over empty, so the sender's fields
    // survive only when it parses.
    Json::Value root = json::parseObject(attach).value_or(Json::Value(Json::objectValue));
    root["url"] = url;
    const QFileInfo info(QString::fromStdString(localPath));
    if (json::textOf(root, "md5").empty())
        root["md5"] = tools::fileMd5(localPath);
    // A size of 0 counts as missing and is replaced by the local file's size.
    if (json::int64Of(root, "size") == 0)
        root["size"] = Json::Int64(info.size());
    if (json::textOf(root, "name").empty())
        root["name"] = info.completeBaseName().toStdString();
    // The extension keeps its leading dot. For "a.tar.gz" the name is "a.tar" (complete base name)
    // and the extension is ".gz" (last suffix); a file without a suffix gets no "ext".
    if (json::textOf(root, "ext").empty() && !info.suffix().isEmpty())
        root["ext"] = QStringLiteral(".").append(info.suffix()).toStdString();
    return json::write(root);
}

// "<file store>attachments", with the file's extension when it is plain letters and digits.
std::string uploadUrl(const std::string &fileStore, const std::string &localPath)
{
    const std::string ext = QFileInfo(QString::fromStdString(localPath)).suffix().toStdString();
    // "photo.JPG" gives "<store>attachments?ext=JPG". A suffix such as "tar-gz", or one longer
    // than 10 characters, sends no query. The cast to unsigned char keeps std::isalnum defined for
    // bytes above 127.
    const bool plain = !ext.empty() && ext.size() <= 10
        && std::all_of(ext.begin(), ext.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
    return fileStore + "attachments" + (plain ? "?ext=" + ext : std::string());
}

// Wall-clock milliseconds since the Unix epoch. It is used as the message time when the caller
// gave none.
std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

// An empty callback yields an empty Progress, so nothing is posted. Otherwise each report is
// copied into its own task on the IM thread.
FileTransfer::Progress ImClient::loopProgress(ProgressCallback progress)
{
    if (!progress)
        return {};
    return [this, progress](std::int64_t done, std::int64_t total) {
        m_loop.post([progress, done, total] { progress(done, total); });
    };
}

// Only queues the work; the outcome arrives through the registered ack callback, not as a return
// value.
void ImClient::sendMsg(ImMessage msg, ProgressCallback progress)
{
    m_loop.post([this, msg = std::move(msg), progress = std::move(progress)]() mutable {
        startSend(std::move(msg), std::move(progress));
    });
}

// The fields the caller does not choose are filled before any check can fail, so every failing
// finishSend still reports a session id and a client message id.
void ImClient::startSend(ImMessage msg, ProgressCallback progress)
{
    if (msg.clientMsgId.empty())
        msg.clientMsgId = tools::uuid();
    msg.sender = m_account;
    msg.sessionId = msg.receiver;
    msg.senderClientType = m_config.clientType;
    msg.fromService = false;
    msg.status = kMsgStatusSending;
    if (msg.time <= 0)
        msg.time = nowMs();
    // Checked before the log insert, so a send refused here never enters the log.
    if (!isSignedIn() || !m_connection) {
        finishSend(msg, kResLocalError);
        return;
    }
    // The short-circuit means an unsafe receiver is never logged. An insert the log refuses also
    // gives kResBadParam.
    if (!Paths::isSafeId(QString::fromStdString(msg.receiver)) || !m_log.insert(msg)) {
        finishSend(msg, kResBadParam);
        return;
    }
    // File-type messages that already carry a url, or have no local path, are published as they
    // are.
    if (carriesFile(msg) && !msg.localPath.empty() && attachUrl(msg.attach).empty())
        uploadThenPublish(std::move(msg), std::move(progress));
    else
        publishMessage(msg);
}

void ImClient::uploadThenPublish(ImMessage msg, ProgressCallback progress)
{
    // With no file store configured, the logged message is marked failed with kResLocalError.
    if (m_config.fileStoreUrl.empty()) {
        finishSend(msg, kResLocalError);
        return;
    }
    const std::string id = msg.clientMsgId;
    // The transfer's completion may come from another thread, so all work on m_uploads, the log
    // and the connection is posted to the IM thread.
    auto onDone = [this, msg](int code, const std::string &url) {
        m_loop.post([this, msg, code, url]() mutable {
            // Erased first, so stopSendMsg no longer finds an upload that has finished.
            m_uploads.erase(msg.clientMsgId);
            if (code != kResSuccess) {
                finishSend(msg, code);
                return;
            }
            // The log gets the completed attachment before publishing, so the stored copy matches
            // what goes out.
            msg.attach = attachWithUrl(msg.attach, url, msg.localPath);
            m_log.setAttach(msg.clientMsgId, msg.attach);
            // The connection may have been closed while the upload ran. If it exists but is not
            // online, publishMessage holds the message instead.
            if (!m_connection) {
                finishSend(msg, kResLocalError);
                return;
            }
            publishMessage(msg);
        });
    };
    // The transfer is stored under the client message id so stopSendMsg can stop it;
    // m_authorization is sent along with the upload.
    m_uploads[id] = m_transfers->upload(uploadUrl(m_config.fileStoreUrl, msg.localPath), msg.localPath,
                                        m_authorization, loopProgress(progress), std::move(onDone));
}

void ImClient::publishMessage(const ImMessage &msg)
{
    // A connection that exists but is not Online (signing in, reconnecting) holds the message.
    // With no connection at all, the code goes on to publishTracked.
    if (m_state != State::Online && m_connection) {
        holdMessage(msg);
        return;
    }
    // Team messages go to the team's message topic, and every other type to the receiver's inbox.
    const std::string topic = msg.sessionType == SessionType::Team ? m_topics.teamMsgOf(msg.receiver)
                                                                     : m_topics.inboxOf(msg.receiver);
    // A message that is out when the connection drops is sent again by libmosquitto (the same packet); it is
    // never published a second time from here.
    auto mid = std::make_shared<int>(0); // known once published; the handler runs later, on this thread
    bool notConnected = false;
    const std::string payload = codec::encodeMessage(msg);
    *mid = publishTracked(
        topic, payload, false,
        [this, msg, mid](int reason) {
            if (reason == PublishTracker::kNoAnswer)
                m_unanswered[*mid] = msg.clientMsgId;
            finishSend(msg, ackCode(reason));
        },
        &notConnected);
    // A nonzero id means the main publish was accepted. Only then is the one-to-one copy sent to
    // the account's own inbox, and its outcome is only logged and never changes the ack.
    if (*mid != 0) {
        // The account's other devices read their one-to-one history from the account's own inbox.
        if (msg.sessionType == SessionType::P2P)
            publishTracked(m_topics.inboxOf(m_account), payload, false,
                           [id = msg.clientMsgId](int reason) {
                               if (reason == PublishTracker::kNoAnswer || reason >= 0x80)
                                   KLOG_WARN << "copy for the account's other devices not sent, id:[" << id << "]";
                           });
        return;
    }
    if (notConnected) // the connection just dropped and the layer has not heard yet: wait for it like above
        holdMessage(msg);
    else
        finishSend(msg, kResLocalError);
}

// Held until the connection is back; a message whose time runs out first fails and is never sent.
void ImClient::holdMessage(const ImMessage &msg)
{
    // The message fails after ackTimeout (10000 ms by default) unless publishHeld takes it first.
    const std::string id = msg.clientMsgId;
    const EventLoop::TimerId timer = m_loop.postDelayed(m_config.ackTimeout, [this, id] {
        // A missing entry means publishHeld already took the message, so the timer does nothing.
        auto held = m_held.find(id);
        if (held == m_held.end())
            return;
        const ImMessage expired = held->second.msg;
        m_held.erase(held);
        finishSend(expired, kResTimeout);
    });
    m_held[id] = HeldMessage {msg, timer};
}

void ImClient::publishHeld()
{
    // The map is swapped out first because publishMessage may hold a message again and refill
    // m_held, with a fresh timer, while this loop runs.
    std::map<std::string, HeldMessage> held;
    held.swap(m_held);
    for (auto &[id, h] : held) {
        m_loop.cancel(h.timer);
        publishMessage(h.msg);
    }
}

// Sends end here: the log entry becomes Sent or SendFailed, and the ack callback gets the code
// with the session and client message ids.
void ImClient::finishSend(const ImMessage &msg, int code)
{
    // The log may already be closed when a late result arrives after sign-out.
    if (m_log.isOpen())
        m_log.setStatus(msg.clientMsgId, code == kResSuccess ? kMsgStatusSent : kMsgStatusSendFailed);
    if (code != kResSuccess)
        KLOG_WARN << "send failed id:[" << msg.clientMsgId << "] code:[" << code << "]";
    if (m_callbacks.ack)
        m_callbacks.ack(SendAck {code, msg.sessionId, msg.clientMsgId});
}

// Only a running upload can be stopped; a message already published or held is left as it is.
void ImClient::stopSendMsg(const std::string &clientMsgId)
{
    m_loop.post([this, clientMsgId] {
        if (auto found = m_uploads.find(clientMsgId); found != m_uploads.end())
            m_transfers->stop(found->second);
    });
}

// ---- the message log ----

void ImClient::queryMsg(const std::string &sessionId, SessionType type, int limit, std::int64_t anchorTime,
                        MsgPageCallback cb, const std::string &anchorMsgId)
{
    // Arguments are copied into the task so they outlive the caller. A closed log gives
    // kResLocalError and is checked before a non-positive limit, which gives kResBadParam.
    m_loop.post([=, this] {
        if (!m_log.isOpen() || limit <= 0) {
            cb(m_log.isOpen() ? kResBadParam : kResLocalError, sessionId, type, {});
            return;
        }
        cb(kResSuccess, sessionId, type, m_log.query(sessionId, type, limit, anchorTime, anchorMsgId));
    });
}

void ImClient::searchMsg(const std::string &sessionId, SessionType type, const std::string &keyword, int limit,
                         MsgPageCallback cb)
{
    m_loop.post([=, this] {
        // An empty keyword is refused with kResBadParam, like a non-positive limit.
        if (!m_log.isOpen() || limit <= 0 || keyword.empty()) {
            cb(m_log.isOpen() ? kResBadParam : kResLocalError, sessionId, type, {});
            return;
        }
        cb(kResSuccess, sessionId, type, m_log.searchText(sessionId, type, keyword, limit));
    });
}

void ImClient::updateLocalExt(const std::string &clientMsgId, const std::string &localExt, CodeCallback cb)
{
    m_loop.post([=, this] {
        // A closed log and a false result from the log both give kResLocalError.
        const bool ok = m_log.isOpen() && m_log.setLocalExt(clientMsgId, localExt);
        if (cb)
            cb(ok ? kResSuccess : kResLocalError);
    });
}

void ImClient::setSubStatus(const std::string &clientMsgId, int subStatus, CodeCallback cb)
{
    m_loop.post([=, this] {
        const bool ok = m_log.isOpen() && m_log.setSubStatus(clientMsgId, subStatus);
        if (cb)
            cb(ok ? kResSuccess : kResLocalError);
    });
}

void ImClient::markSessionRead(const std::string &sessionId, SessionType type, CodeCallback cb)
{
    m_loop.post([=, this] {
        const bool ok = m_log.isOpen() && m_log.markSessionRead(sessionId, type);
        if (cb)
            cb(ok ? kResSuccess : kResLocalError);
    });
}

void ImClient::queryUnreadCounts(UnreadCountsCallback cb)
{
    // A closed log answers with an empty list and no error code.
    m_loop.post([this, cb] { cb(m_log.isOpen() ? m_log.unreadCounts() : std::vector<UnreadCount> {}); });
}

// ---- attachments ----

std::string ImClient::newFilePath(const char *folder, const std::string &clientMsgId,
                                  const std::string &wireName) const
{
    // For folder "image" the path is m_dataDir + "image/" + the generated name, and the folder is
    // created if it is missing.
    const std::string dir = m_dataDir + folder + "/";
    QDir().mkpath(QString::fromStdString(dir));
    return dir + tools::generatedFileName(clientMsgId, wireName);
}

void ImClient::fetchMedia(ImMessage &msg)
{
    // Only pictures and voice are fetched on receipt; files and videos wait for downloadMedia.
    if (msg.type != kMsgImage && msg.type != kMsgAudio)
        return;
    const auto attach = json::parseObject(msg.attach);
    const std::string url = attach ? json::textOf(*attach, "url") : std::string();
    if (!FileTransfer::isAllowedUrl(url))
        return;
    const std::string wireName = json::textOf(*attach, "name") + json::textOf(*attach, "ext");
    // The path is set on the caller's message and written to the log before the download ends;
    // mediaReady later reports whether the file arrived.
    msg.localPath = newFilePath(msg.type == kMsgImage ? "image" : "audio", msg.clientMsgId, wireName);
    m_log.setLocalPath(msg.clientMsgId, msg.localPath);
    const std::string id = msg.clientMsgId;
    // There is no progress callback and no m_downloads entry, so stopDownloadMedia cannot stop
    // this transfer.
    m_transfers->download(url, msg.localPath, {}, [this, id](int code, const std::string &path) {
        m_loop.post([this, id, code, path] {
            if (m_callbacks.mediaReady)
                m_callbacks.mediaReady(code, id, path);
        });
    });
}

void ImClient::download(const std::string &url, const std::string &targetPath, DownloadCallback cb,
                        ProgressCallback progress)
{
    m_loop.post([=, this] {
        // The target's parent folder is created first. This download is not tracked, so it cannot
        // be stopped, and cb runs on the IM thread.
        QDir().mkpath(QFileInfo(QString::fromStdString(targetPath)).absolutePath());
        m_transfers->download(url, targetPath, loopProgress(progress), [this, cb](int code, const std::string &path) {
            m_loop.post([cb, code, path] { cb(code, path); });
        });
    });
}

void ImClient::downloadMedia(const ImMessage &msg, const std::string &targetPath, ProgressCallback progress,
                             DownloadCallback cb)
{
    m_loop.post([=, this] {
        // A peer's attachment that is not an object names no file.
        const Json::Value attach = json::parseObject(msg.attach).value_or(Json::Value(Json::objectValue));
        const std::string url = json::textOf(attach, "url");
        // An empty url, or a download already running for this message, gives kResBadParam and
        // starts nothing.
        if (url.empty() || m_downloads.count(msg.clientMsgId)) {
            cb(kResBadParam, {});
            return;
        }
        // Without a target, the file goes to the account's "file" folder under a generated name.
        const std::string target = !targetPath.empty()
            ? targetPath
            : newFilePath("file", msg.clientMsgId, json::textOf(attach, "name") + json::textOf(attach, "ext"));
        const std::string id = msg.clientMsgId;
        QDir().mkpath(QFileInfo(QString::fromStdString(target)).absolutePath());
        auto onDone = [this, id, cb](int code, const std::string &path) {
            m_loop.post([this, id, cb, code, path] {
                // Erased whatever the code, so the message can be downloaded again after a
                // failure.
                m_downloads.erase(id);
                if (code == kResSuccess) {
                    // On success the path is stored in msg_extend, and in the message log when the
                    // log is open.
                    m_extend.saveLocalFile(id, path);
                    if (m_log.isOpen())
                        m_log.setLocalPath(id, path);
                }
                cb(code, path);
            });
        };
        // Recorded so that stopDownloadMedia and the duplicate check above find the download.
        m_downloads[id] = m_transfers->download(url, target, loopProgress(progress), std::move(onDone));
    });
}

void ImClient::stopDownloadMedia(const std::string &clientMsgId)
{
    m_loop.post([this, clientMsgId] {
        if (auto found = m_downloads.find(clientMsgId); found != m_downloads.end())
            m_transfers->stop(found->second);
    });
}

} // namespace kelo::im
