/*
 * Builds HTTP answers for the devserver routes: JSON bodies, the client API and sign-on envelopes,
 * small HTML pages and file downloads. file() is the involved path. It stats the file, takes a
 * single byte range unless the call's fault says to ignore it, and sets the status and
 * Content-Range. It then streams through a content provider that reads with pread from the range
 * start, paces by bytes per second and can stop early to simulate a dropped connection. The
 * descriptor is shared by the provider and its release callback, which closes it.
 */
#include "devserver/Reply.h"

#include "platform/base/Json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

namespace kelo::devserver::reply {

namespace {

struct ByteRange
{
    std::uint64_t first = 0;
    std::uint64_t last = 0; // inclusive
};

// None means serve the whole file with 200; Unsatisfiable gives 416.
enum class RangeResult { None, Valid, Unsatisfiable };

// One "bytes=a-b", "bytes=a-" or "bytes=-n" range; several ranges or another unit are served whole.
RangeResult parseRange(const std::string &header, std::uint64_t size, ByteRange &range)
{
    // A missing header, another unit or a comma-separated list does not count as a range here, so
    // the whole file is sent.
    if (header.empty() || !header.starts_with("bytes=") || header.find(',') != std::string::npos)
        return RangeResult::None;
    const std::string text = header.substr(6);
    const size_t dash = text.find('-');
    if (dash == std::string::npos)
        return RangeResult::None;
    const std::string a = text.substr(0, dash);
    const std::string b = text.substr(dash + 1);
    try {
        // Suffix form: the last n bytes, capped at the file size. With size 1000, "bytes=-100" is
        // 900-999 and "bytes=-5000" is 0-999.
        if (a.empty()) {
            const std::uint64_t n = std::stoull(b);
            if (n == 0 || size == 0)
                return RangeResult::Unsatisfiable;
            range = {size - std::min(n, size), size - 1};
            return RangeResult::Valid;
        }
        range.first = std::stoull(a);
        // An open end, or an end past the file, is clamped to the last byte: with size 1000,
        // "bytes=200-5000" is 200-999. With size 0, size - 1 wraps around, but the first >= size
        // test then makes the range unsatisfiable.
        range.last = b.empty() ? size - 1 : std::min<std::uint64_t>(std::stoull(b), size - 1);
    } catch (...) {
        // Numbers that stoull cannot read make the header count as absent, not as unsatisfiable.
        return RangeResult::None;
    }
    if (range.first >= size || range.last < range.first)
        return RangeResult::Unsatisfiable;
    return RangeResult::Valid;
}

// Paces a body: the bytes sent by a moment never exceed the rate times the time since the first byte.
class Pace
{
public:
    explicit Pace(std::int64_t bytesPerSecond)
        : m_rate(bytesPerSecond)
    {
    }
    // The most to send in one step: about a tenth of a second's worth.
    size_t step(size_t want) const
    {
        // Without a rate, the requested size stands. With one, each step is a tenth of the rate
        // but never under 1024 bytes, so 50000 bytes/s gives 5000-byte steps.
        return m_rate > 0 ? std::min<size_t>(want, size_t(std::max<std::int64_t>(m_rate / 10, 1024))) : want;
    }
    // Waits until `sent` more bytes are allowed.
    void wait(std::int64_t sent)
    {
        if (m_rate <= 0)
            return;
        const auto now = std::chrono::steady_clock::now();
        // The clock starts at the first paced chunk, so any time before the body starts is not
        // counted.
        if (m_sent == 0)
            m_start = now;
        // The deadline is cumulative, not per chunk. At 1000 bytes/s, two chunks of 1024 bytes are
        // due at 1.024 s and 2.048 s after the start, so time lost to a slow sink is made up
        // rather than added.
        const auto due = m_start + std::chrono::microseconds((m_sent + sent) * 1000000 / m_rate);
        m_sent += sent;
        if (due > now)
            std::this_thread::sleep_until(due);
    }

private:
    std::int64_t m_rate;
    std::int64_t m_sent = 0;
    std::chrono::steady_clock::time_point m_start;
};

} // namespace

void json(httplib::Response &res, const Json::Value &value, int status)
{
    res.status = status;
    res.set_content(kelo::json::write(value), "application/json; charset=utf-8");
}

// "success" carries the application code while the HTTP status stays 200; "result" is left out
// when it is null.
void api(httplib::Response &res, int code, const std::string &message, Json::Value result)
{
    Json::Value envelope(Json::objectValue);
    envelope["success"] = code;
    envelope["message"] = message;
    if (!result.isNull())
        envelope["result"] = std::move(result);
    json(res, envelope);
}

void signOn(httplib::Response &res, int status, const std::string &message, Json::Value extra)
{
    // Anything other than an object is replaced by an empty object, so the envelope members can
    // always be set.
    if (!extra.isObject())
        extra = Json::Value(Json::objectValue);
    extra["status"] = std::to_string(status);
    extra["message"] = message;
    json(res, extra);
}

void badSignature(httplib::Response &res, const std::string &reason)
{
    Json::Value body(Json::objectValue);
    body["status"] = "401";
    body["message"] = "签名校验失败";
    body["reason"] = reason;
    // The body says 401 while the HTTP status is 403.
    json(res, body, 403);
}

// Escapes the four characters that matter in element text and in double-quoted attributes.
std::string escapeHtml(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

void html(httplib::Response &res, const std::string &title, const std::string &bodyHtml, int status)
{
    res.status = status;
    // The title is escaped, but bodyHtml goes in as it stands, so callers must escape any text
    // they put in it.
    res.set_content("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + escapeHtml(title)
                        + "</title></head><body><h1>" + escapeHtml(title) + "</h1>" + bodyHtml + "</body></html>\n",
                    "text/html; charset=utf-8");
}

void file(const Call &call, httplib::Response &res, const std::string &path, const std::string &contentType)
{
    struct stat st {};
    // A path that cannot be stat'ed answers 404 with no body.
    if (::stat(path.c_str(), &st) != 0) {
        res.status = 404;
        return;
    }
    const std::uint64_t size = std::uint64_t(st.st_size);
    const Fault fault = call.fault.value_or(Fault{});
    // Defaults to the whole file, so the None case sends bytes 0 to size-1.
    ByteRange range{0, size ? size - 1 : 0};
    const RangeResult kind = fault.ignoreRange ? RangeResult::None
                                               : parseRange(call.req.get_header_value("Range"), size, range);
    res.set_header("Accept-Ranges", "bytes");
    // The server library must not apply the range a second time.
    const_cast<httplib::Request &>(call.req).ranges.clear();
    if (kind == RangeResult::Unsatisfiable) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    if (kind == RangeResult::Valid) {
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last)
                                            + "/" + std::to_string(size));
    } else {
        res.status = 200;
    }
    // For example, range 200-999 gives 800 bytes. A truncateBody of 100 cuts that to 100, which is
    // still sent with the 206 and the Content-Range of the full range.
    std::uint64_t length = size ? range.last - range.first + 1 : 0;
    if (fault.truncateBody >= 0)
        length = std::min<std::uint64_t>(length, std::uint64_t(fault.truncateBody));
    const std::int64_t dropAfter = fault.dropAfterBytes;
    // An empty file or a zero truncation gets an empty body and no provider.
    if (length == 0) {
        res.set_content("", contentType);
        return;
    }
    if (call.req.method == "HEAD") {
        // HEAD declares the length through a provider that writes nothing, so the headers match
        // those of a GET.
        res.set_content_provider(size_t(length), contentType, [](size_t, size_t, httplib::DataSink &) { return true; });
        return;
    }
    auto fd = std::make_shared<int>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const std::uint64_t start = range.first;
    const std::string rate = call.param("rate");
    // A positive fault rate wins. Otherwise the "rate" query parameter is used, and anything
    // non-numeric there reads as 0, which leaves the body unpaced.
    auto pace = std::make_shared<Pace>(fault.bytesPerSecond > 0 ? fault.bytesPerSecond
                                                                : std::atoll(rate.c_str()));
    res.set_content_provider(
        size_t(length), contentType,
        [fd, start, dropAfter, pace](size_t offset, size_t want, httplib::DataSink &sink) {
            // If the open failed, returning false ends the response.
            if (*fd < 0)
                return false;
            size_t n = pace->step(std::min<size_t>(want, 256 * 1024));
            if (dropAfter >= 0) {
                if (std::int64_t(offset) >= dropAfter)
                    return false; // the client sees the connection close mid-file
                // dropAfter counts from the body's first byte. With 50, the first step is cut to
                // 50 bytes and the next call, at offset 50, ends the body.
                n = std::min<size_t>(n, size_t(dropAfter - std::int64_t(offset)));
            }
            std::string buffer(n, '\0');
            // offset is relative to the body, so the file position adds the range start.
            const ssize_t got = ::pread(*fd, buffer.data(), n, off_t(start + offset));
            if (got <= 0)
                return false;
            // The wait comes after the read and before the write, so no chunk leaves before its
            // due time.
            pace->wait(got);
            return sink.write(buffer.data(), size_t(got));
        },
        [fd](bool) {
            // Runs when the response is finished, whether or not the body was complete; a
            // descriptor from a failed open is not closed.
            if (*fd >= 0)
                ::close(*fd);
        });
}

std::string contentTypeOf(const std::string &name)
{
    // Only the text after the last dot counts, and the match is case-sensitive: "a.tar.gz" gives
    // "gz", and "A.PNG" falls back to octet-stream.
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (ext == "png")
        return "image/png";
    if (ext == "jpg" || ext == "jpeg")
        return "image/jpeg";
    if (ext == "pdf")
        return "application/pdf";
    if (ext == "mp4")
        return "video/mp4";
    if (ext == "mp3")
        return "audio/mpeg";
    if (ext == "txt")
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

} // namespace kelo::devserver::reply
