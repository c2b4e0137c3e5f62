/*
 * Serves deterministic content over HTTP on loopback: every byte is a function of its offset and
 * the file's seed via fill. So the server never stores a body, and tests can hash the expected
 * file with sha256 alone. Requests under /files/ and /replay/ are logged and looked up in m_files.
 * They are answered with an error page, a whole bent body from serveBent, or a streamed content
 * provider that httplib slices for ranges. Files, faults, throttle and the request log are shared
 * between the test thread and the server thread under m_mutex.
 */
#include "TestFileServer.h"

#include <QCryptographicHash>
#include <QFile>

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// Scrambles a 64-bit word with shifts and multiplications; fill feeds it the 8-byte block index
// combined with the seed.
std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    return x ^ (x >> 33);
}

// The faults that bend a reply's length or range are answered from a whole body built here.
void serveBent(const httplib::Request &req, httplib::Response &res, std::int64_t size, std::uint32_t seed,
               const TestFileServer::Fault &fault)
{
    long long first = 0;
    long long last = -1;
    const std::string range = req.get_header_value("Range");
    // sscanf returns the number of fields it read, so "bytes=100-" counts as ranged with last left
    // at -1, and a missing header is unranged.
    const bool ranged = std::sscanf(range.c_str(), "bytes=%lld-%lld", &first, &last) >= 1;
    // A missing, open or past-end last is clamped to size - 1; for size 1000 and "bytes=100-",
    // first is 100 and last 999.
    if (!ranged || last < 0 || last >= size)
        last = size - 1;
    if (ranged)
        first += fault.rangeShift;
    std::int64_t length = last - first + 1;
    // Caps the body while Content-Range still names the original last byte.
    if (fault.truncateBody >= 0)
        length = std::min(length, fault.truncateBody);
    // A negative length, as from a shift past last, gives an empty body.
    std::string body(std::size_t(std::max<std::int64_t>(length, 0)), '\0');
    TestFileServer::fill(body.data(), first, body.size(), seed);
    // Clearing the parsed ranges makes httplib send this body as built instead of cutting a range
    // out of it again.
    const_cast<httplib::Request &>(req).ranges.clear();
    if (ranged) {
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/"
                                            + std::to_string(fault.claimedTotal > 0 ? fault.claimedTotal : size));
    }
    res.set_content(body, "application/octet-stream");
}

} // namespace

// Writes the same bytes the server serves, in 1 MiB chunks, so a file on disk can stand in for a
// partial or finished download.
void TestFileServer::writeFile(const QString &path, std::int64_t size, std::uint32_t seed)
{
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    std::vector<char> chunk(1 << 20);
    for (std::int64_t at = 0; at < size; at += std::int64_t(chunk.size())) {
        const auto n = std::size_t(std::min<std::int64_t>(std::int64_t(chunk.size()), size - at));
        fill(chunk.data(), at, n, seed);
        out.write(chunk.data(), qint64(n));
    }
}

// The byte at position p is byte p % 8 of the word for block p / 8, so any slice can be generated
// alone; offset 13 and length 5 copy bytes 5 to 7 of word 1, then bytes 0 and 1 of word 2.
void TestFileServer::fill(char *out, std::int64_t offset, std::size_t length, std::uint32_t seed)
{
    for (std::size_t i = 0; i < length;) {
        const std::uint64_t pos = std::uint64_t(offset) + i;
        const std::uint64_t word = mix((pos / 8) ^ (std::uint64_t(seed) << 40));
        const std::size_t at = pos % 8;
        const std::size_t take = std::min<std::size_t>(8 - at, length - i);
        std::memcpy(out + i, reinterpret_cast<const char *>(&word) + at, take);
        i += take;
    }
}

// Hex digest built from the same chunks as writeFile, comparable to fileSha256.
QByteArray TestFileServer::sha256(std::int64_t size, std::uint32_t seed)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> chunk(1 << 20);
    for (std::int64_t at = 0; at < size; at += std::int64_t(chunk.size())) {
        const std::size_t n = std::size_t(std::min<std::int64_t>(std::int64_t(chunk.size()), size - at));
        fill(chunk.data(), at, n, seed);
        hash.addData(QByteArrayView(chunk.data(), qsizetype(n)));
    }
    return hash.result().toHex();
}

QByteArray TestFileServer::fileSha256(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty array, which never equals a hex digest.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

TestFileServer::TestFileServer()
    : m_server(std::make_unique<httplib::Server>())
{
    auto serve = [this](const httplib::Request &req, httplib::Response &res) {
        const std::string name = req.matches[1];
        Entry entry {};
        Fault fault;
        std::int64_t throttle = 0;
        {
            std::lock_guard lock(m_mutex);
            // Logged before the lookup, so requests for unknown names appear in requests() too.
            m_requests.push_back(req.method + " " + req.target + "|" + req.get_header_value("Range"));
            const auto it = m_files.find(name);
            if (it == m_files.end()) {
                res.status = 404;
                return;
            }
            entry = it->second;
            // Entry, fault and throttle are copied under the lock so the reply is built without
            // holding it.
            throttle = m_throttle;
            if (auto f = m_faults.find(name); f != m_faults.end()) {
                fault = f->second;
                // Only a positive count is decremented, so times 0 applies to all requests; with
                // times 2 the third request is served normally.
                if (f->second.times > 0 && --f->second.times == 0)
                    m_faults.erase(f);
            }
        }
        if (fault.status != 0) {
            const_cast<httplib::Request &>(req).ranges.clear(); // an error page is sent whole
            res.status = fault.status;
            res.set_content(std::string(300, 'E'), "text/html");
            return;
        }
        // Any of these three fields routes to serveBent; dropAfterBytes and ignoreRange still use
        // the streaming path below.
        if (fault.truncateBody >= 0 || fault.rangeShift != 0 || fault.claimedTotal > 0) {
            serveBent(req, res, entry.size, entry.seed, fault);
            return;
        }
        if (fault.ignoreRange)
            const_cast<httplib::Request &>(req).ranges.clear();
        // Captured by value into the mutable provider, so it counts the bytes sent across the
        // provider's calls for this one response.
        std::int64_t sent = 0;
        res.set_content_provider(
            std::size_t(entry.size), "application/octet-stream",
            [entry, fault, throttle, sent](std::size_t offset, std::size_t length,
                                           httplib::DataSink &sink) mutable {
                const std::size_t block = 256 * 1024;
                std::vector<char> buffer(std::min(length, block));
                for (std::size_t done = 0; done < length;) {
                    std::size_t n = std::min(buffer.size(), length - done);
                    // With dropAfterBytes 100, the first block is cut to 100 bytes and the next
                    // pass gets n 0 and ends the response.
                    if (fault.dropAfterBytes >= 0 && sent + std::int64_t(n) > fault.dropAfterBytes)
                        n = std::size_t(fault.dropAfterBytes - sent);
                    if (n == 0)
                        return false; // the connection drops
                    fill(buffer.data(), std::int64_t(offset + done), n, entry.seed);
                    if (!sink.write(buffer.data(), n))
                        return false;
                    done += n;
                    sent += std::int64_t(n);
                    // Sleeps n / throttle seconds per block; a 256 KiB block at 6 MiB per second
                    // waits about 42 ms.
                    if (throttle > 0)
                        std::this_thread::sleep_for(
                            std::chrono::microseconds(std::int64_t(n) * 1000000 / throttle));
                }
                return true;
            });
    };
    m_server->Get(R"(/files/(.+))", serve);
    m_server->Get(R"(/replay/(.+))", serve);
    // The OS picks a free port; listen then runs on m_thread until stop.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

TestFileServer::~TestFileServer()
{
    // stop ends listen_after_bind so the join returns.
    m_server->stop();
    m_thread.join();
}

void TestFileServer::addFile(const std::string &name, std::int64_t size, std::uint32_t seed)
{
    std::lock_guard lock(m_mutex);
    // Adding a name again replaces its size and seed.
    m_files[name] = Entry {size, seed};
}

void TestFileServer::setFault(const std::string &name, const Fault &fault)
{
    std::lock_guard lock(m_mutex);
    // Replaces any earlier fault for the name, including its remaining count.
    m_faults[name] = fault;
}

void TestFileServer::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

void TestFileServer::setThrottle(std::int64_t bytesPerSecond)
{
    std::lock_guard lock(m_mutex);
    m_throttle = bytesPerSecond;
}

std::string TestFileServer::base() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string TestFileServer::url(const std::string &name) const
{
    return base() + "/files/" + name;
}

std::vector<std::string> TestFileServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}
