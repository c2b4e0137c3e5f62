/*
 * Runs the installer download on a thread of its own. run() checks the address, streams the body
 * through curl into a ".part" file and renames it to the installer path, then fetches the ".sig"
 * into memory and verifies it. One Transfer record per request carries the sink (file or memory
 * buffer), the byte count and the stop flag into curl's write and progress callbacks. Results are
 * posted as queued calls, so the signals arrive in the object's own thread. The destructor raises
 * the stop flag, which the progress callback turns into an aborted transfer, and then joins.
 */
#include "app/InstallerDownload.h"

#include "app/VersionCheck.h"
#include "platform/base/Log.h"
#include "platform/http/Curl.h"
#include "platform/http/SafeCurl.h"
#include "service/Encoding.h"

#include <QFile>
#include <QPointer>

namespace kelo::update {

namespace {

constexpr long kConnectTimeoutSeconds = 60;
// The memory sink refuses anything beyond this, so a ".sig" body over 4096 bytes fails the fetch.
constexpr qint64 kMaxSignatureBytes = 4096;

// Exactly one of file and memory is set, and writeBlock chooses the sink by memory being non-null;
// stop must be set because onProgress reads it unconditionally.
struct Transfer
{
    InstallerDownload *owner = nullptr;
    QFile *file = nullptr;
    QByteArray *memory = nullptr;
    qint64 written = 0;
    int lastPercent = -1;
    std::atomic<bool> *stop = nullptr;
    std::function<void(int)> onPercent;
};

// Returning fewer bytes than curl handed over (0 here) makes curl end the transfer with a write
// error, so perform() answers false.
size_t writeBlock(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const qint64 n = qint64(size * count);
    if (t->memory) {
        // Checked before appending: 4000 bytes held plus a 200-byte block is 4200 > 4096, so the
        // fetch fails.
        if (t->memory->size() + n > kMaxSignatureBytes)
            return 0;
        t->memory->append(data, n);
    } else if (t->file->write(data, n) != n) {
        return 0; // the disk refused: the transfer fails
    }
    t->written += n;
    return size_t(n);
}

// A nonzero return makes curl abort; this is how m_stop cancels a transfer.
int onProgress(void *user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(user);
    if (t->stop->load())
        return 1;
    // total stays 0 while the size is unknown, and then no percent is reported; only changes are
    // passed on, e.g. 2 of 3 bytes gives 66 once.
    if (total > 0 && now > 0 && t->onPercent) {
        const int percent = int(double(now) / double(total) * 100);
        if (percent != t->lastPercent) {
            t->lastPercent = percent;
            t->onPercent(percent);
        }
    }
    return 0;
}

// Each call uses a fresh easy handle, cleaned up before returning; a 404 or redirect body still
// reaches the sink, but only curl success plus HTTP 200 counts.
bool perform(const std::string &url, Transfer &transfer)
{
    CURL *curl = http::curlLib().easy_init();
    if (!curl)
        return false;
    // Shared options and limits come from setSafeOptions, here with a 60 s connect time-out.
    http::setSafeOptions(curl, url, http::CurlLimits {kConnectTimeoutSeconds});
    http::curlLib().easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBlock);
    http::curlLib().easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    http::curlLib().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    http::curlLib().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    http::curlLib().easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    const CURLcode code = http::curlLib().easy_perform(curl);
    long status = 0;
    // status stays 0 when no response arrived, which also fails the 200 test.
    http::curlLib().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    http::curlLib().easy_cleanup(curl);
    KLOG_INFO << "url:[" << url << "] code:[" << int(code) << "] status:[" << status << "] bytes:["
              << transfer.written << "]";
    return code == CURLE_OK && status == 200;
}

} // namespace

// The address is escaped once here, so both the installer and its ".sig" use the escaped form.
InstallerDownload::InstallerDownload(std::string url, QString installerPath, std::string publicKeyBase64,
                                     QObject *parent)
    : QObject(parent)
    , m_url(escapeQuery(url))
    , m_path(std::move(installerPath))
    , m_publicKey(std::move(publicKeyBase64))
{
}

InstallerDownload::~InstallerDownload()
{
    // Raised before the join so a running transfer aborts at its next progress callback instead of
    // running to the end.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void InstallerDownload::start()
{
    // A std::thread stays joinable after run() returns until it is joined, so only the first call
    // starts a download.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

bool InstallerDownload::download(const std::string &url, const QString &target, qint64 *written)
{
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    Transfer transfer;
    transfer.file = &file;
    transfer.stop = &m_stop;
    transfer.onPercent = [this](int percent) {
        QMetaObject::invokeMethod(this, [this, percent] { emit progress(percent); }, Qt::QueuedConnection);
    };
    // A failed flush counts as a failed download; `written` is reported in either case.
    const bool ok = perform(url, transfer) && file.flush();
    file.close();
    *written = transfer.written;
    return ok;
}

bool InstallerDownload::fetchSignature(QByteArray *signature)
{
    Transfer transfer;
    transfer.memory = signature;
    transfer.stop = &m_stop;
    return perform(m_url + ".sig", transfer);
}

void InstallerDownload::run()
{
    const QString partial = m_path + QStringLiteral(".part");
    qint64 written = 0;
    const bool allowed = isAllowedInstallerUrl(m_url);
    if (!allowed)
        KLOG_ERROR << "installer address refused url:[" << m_url << "]";
    // m_stop is checked again after a completed download, so a stop that came late still discards
    // the partial file.
    if (!allowed || !download(m_url, partial, &written) || m_stop) {
        QFile::remove(partial);
        QMetaObject::invokeMethod(this, [this] { emit failed(); }, Qt::QueuedConnection);
        return;
    }
    // The old installer is removed first because QFile::rename does not overwrite an existing
    // file.
    QFile::remove(m_path);
    QFile::rename(partial, m_path);
    QByteArray signature;
    // The short-circuit skips verification when the signature could not be fetched; finished is
    // emitted either way, leaving the installer in place with verified false.
    const bool verified = fetchSignature(&signature) && verifyInstaller(m_path, signature, m_publicKey);
    if (!verified)
        KLOG_ERROR << "installer signature check failed path:[" << m_path << "] bytes:[" << written << "]";
    QMetaObject::invokeMethod(this, [this, verified] { emit finished(m_path, verified); }, Qt::QueuedConnection);
}

} // namespace kelo::update
