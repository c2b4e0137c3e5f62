/*
 * Writes the client's log file through spdlog, with a line format, redaction and settings of its
 * own. readConfig turns the ini settings into a Config. init opens a rotating file sink in the
 * configured folder, or in the fallback folder, and publishes it in g_logger under g_loggerMutex.
 * write takes a copy of that pointer, so a concurrent shutdown cannot free the logger mid-line.
 * Every message is redacted before spdlog sees it, and LineFormatter hands each record to
 * formatLine. g_maxSeverity is read without the lock by enabled; init sets it only after the
 * logger and its notes are in place, and shutdown clears it first.
 */
#include "platform/base/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace kelo::log {

namespace {

// Zero until init succeeds, so enabled turns every severity away while no file is open.
std::atomic<int> g_maxSeverity{0};
std::mutex g_loggerMutex;
std::shared_ptr<spdlog::logger> g_logger;

// CRLF pairs, matching the line endings formatLine writes.
constexpr const char kHeader[] = "\r\n\r\n\t\t-------------------------Log Start-------------------------\r\n\r\n";

spdlog::level::level_enum toSpd(Severity s)
{
    switch (s) {
    case Severity::Fatal: return spdlog::level::critical;
    case Severity::Error: return spdlog::level::err;
    case Severity::Warning: return spdlog::level::warn;
    case Severity::Info: return spdlog::level::info;
    case Severity::Debug: return spdlog::level::debug;
    case Severity::Verbose: return spdlog::level::trace;
    case Severity::None: break;
    }
    return spdlog::level::off;
}

// The inverse of toSpd for the six real severities, so LineFormatter gets back the Severity the
// line was written with.
Severity fromSpd(spdlog::level::level_enum l)
{
    switch (l) {
    case spdlog::level::critical: return Severity::Fatal;
    case spdlog::level::err: return Severity::Error;
    case spdlog::level::warn: return Severity::Warning;
    case spdlog::level::info: return Severity::Info;
    case spdlog::level::debug: return Severity::Debug;
    case spdlog::level::trace: return Severity::Verbose;
    default: return Severity::None;
    }
}

// Collects the digits in reverse into buf, pads with zeros up to width, then copies them out
// backwards: (7, 2) gives "07", and (123, 2) gives "123" because width is a minimum. A negative
// value prints as zeros.
void appendPadded(std::string &out, int value, int width)
{
    char buf[12];
    int n = 0;
    unsigned v = value < 0 ? 0u : unsigned(value);
    do {
        buf[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < int(sizeof buf));
    for (int i = n; i < width; ++i)
        out += '0';
    while (n > 0)
        out += buf[--n];
}

// The client's own line format, used for every line of the file.
class LineFormatter final : public spdlog::formatter
{
public:
    void format(const spdlog::details::log_msg &msg, spdlog::memory_buf_t &dest) override
    {
        // Uses the record's own time and thread id; of the source location, only the function and
        // the line are shown.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(msg.time.time_since_epoch()).count();
        const std::string line = formatLine(ms, fromSpd(msg.level), qint64(msg.thread_id),
                                            msg.source.funcname ? msg.source.funcname : "",
                                            msg.source.line, std::string_view(msg.payload.data(), msg.payload.size()));
        dest.append(line.data(), line.data() + line.size());
    }
    // The formatter keeps no state, so a clone is simply a new instance.
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<LineFormatter>(); }
};

// Runs each time the sink opens a file, including the new file after a rotation; only an empty
// file gets the header, so reopening an existing log appends without another header.
void writeHeaderIfEmpty(const spdlog::filename_t &, std::FILE *file)
{
    struct stat st {};
    if (file && fstat(fileno(file), &st) == 0 && st.st_size == 0) {
        const std::string header = fileHeader();
        std::fwrite(header.data(), 1, header.size(), file);
    }
}

// Characters after which a query key may start. In "step=1" the "t" follows "s", so it is not
// tried as a key.
bool isBoundary(char c)
{
    switch (c) {
    case '?': case '&': case '[': case ' ': case '\t': case '\r': case '\n': case '"': case '\'': case '{':
    case ',': case ';': case '(':
        return true;
    default:
        return false;
    }
}

// A query value runs until the next parameter, a closing bracket, white space or a quote.
bool isQueryValueEnd(char c)
{
    return c == '&' || c == ']' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '\'';
}

// Keys are tried in order and the first full match wins.
constexpr std::string_view kQueryKeys[] = {"p", "tc", "tk", "ticket", "token", "logoutTicket", "sessionId"};
constexpr std::string_view kJsonKeys[] = {"tk", "ticket", "token", "logoutTicket", "sessionId"};
constexpr std::string_view kMask = "***";

// key=value in query or form text
size_t maskQueryValue(std::string &text, size_t at)
{
    for (std::string_view key : kQueryKeys) {
        // The key must be followed directly by "=": "token=abc" matches, but "token =abc",
        // "tokens=abc" and "tkn=1" do not.
        if (text.compare(at, key.size(), key) != 0 || at + key.size() >= text.size() || text[at + key.size()] != '=')
            continue;
        const size_t begin = at + key.size() + 1;
        size_t end = begin;
        while (end < text.size() && !isQueryValueEnd(text[end]))
            ++end;
        // An empty value is left empty, and scanning resumes after the "=".
        if (end == begin)
            return begin;
        // "?tk=abc&x=1" becomes "?tk=***&x=1", and scanning resumes at the "&", so the following
        // parameters are still checked.
        text.replace(begin, end - begin, kMask);
        return begin + kMask.size();
    }
    return at + 1;
}

// "key" : "value" in JSON text, also when the JSON sits escaped inside another JSON text
size_t maskJsonValue(std::string &text, size_t quote)
{
    // A quote preceded by a backslash marks JSON nested inside a string, where the inner quotes
    // read \"; there, one backslash is allowed before the key's closing quote and before the
    // value's opening quote.
    const bool escaped = quote > 0 && text[quote - 1] == '\\';
    for (std::string_view key : kJsonKeys) {
        size_t p = quote + 1;
        // The key must start right after the quote, and the quote check below stops a longer name
        // such as "tkx" from matching.
        if (text.compare(p, key.size(), key) != 0)
            continue;
        p += key.size();
        if (escaped && p < text.size() && text[p] == '\\')
            ++p;
        if (p >= text.size() || text[p] != '"')
            continue;
        ++p;
        // Spaces and tabs may surround the colon; a line break there stops the match.
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
            ++p;
        if (p >= text.size() || text[p] != ':')
            continue;
        ++p;
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
            ++p;
        if (escaped && p < text.size() && text[p] == '\\')
            ++p;
        // Only a string value is masked; a number, object or null after the colon is left as it
        // is.
        if (p >= text.size() || text[p] != '"')
            continue;
        const size_t begin = p + 1;
        size_t end = begin;
        if (escaped) {
            // Inside nested JSON the value ends at the next \" pair, or at the end of the text.
            end = std::min(text.find("\\\"", begin), text.size());
        } else {
            // A backslash skips the character after it, so an escaped quote does not end the
            // value; a trailing backslash can step end one past the text, hence the min.
            while (end < text.size() && text[end] != '"')
                end += text[end] == '\\' ? 2 : 1;
            end = std::min(end, text.size());
        }
        if (end == begin)
            return begin;
        // {"token": "a\"b"} becomes {"token": "***"}; scanning resumes at the closing quote, so
        // the mask is never rescanned.
        text.replace(begin, end - begin, kMask);
        return begin + kMask.size();
    }
    // No key here: move past the quote only, so the text right after it is still scanned.
    return quote + 1;
}

// Reads the key as a 64-bit integer. A missing or non-numeric value keeps fallback without a note.
// A number is clamped into 1…max, and any change is noted: maxFiles=0 gives 1 and maxFiles=500
// gives 100.
template<typename T>
T clampedSetting(const QSettings &ini, const char *key, T fallback, T max, std::vector<std::string> &notes)
{
    bool ok = false;
    const QString text = ini.value(QLatin1String(key)).toString();
    const qlonglong value = text.toLongLong(&ok);
    if (!ok)
        return fallback;
    const T clamped = T(std::clamp<qlonglong>(value, 1, max));
    if (clamped != value)
        notes.push_back(std::string(key) + " " + text.toStdString() + " is out of range, using " + std::to_string(clamped));
    return clamped;
}

std::shared_ptr<spdlog::logger> openLogger(const Config &config, const QString &folder)
{
    // mkpath also succeeds on an existing folder; the check below then refuses a path that is not
    // a folder or is not writable.
    if (!QDir().mkpath(folder))
        return nullptr;
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable())
        return nullptr;
    // The name is appended directly, so the folder must already end in "/".
    const std::string file = (folder + QStringLiteral("KeloClientChat.log")).toStdString();
    try {
        spdlog::file_event_handlers handlers;
        handlers.after_open = writeHeaderIfEmpty;
        // Clamped again because a Config need not come from readConfig; 20 MB gives 20971520 bytes
        // per file.
        const size_t maxSize = size_t(std::clamp<qint64>(config.maxFileSizeMb, 1, kMaxFileSizeMb)) * 1048576u;
        // spdlog counts only rolled files, so maxFiles=10 keeps the live file plus 9 older ones.
        const size_t rolled = size_t(std::clamp(config.maxFiles, 1, kMaxFiles) - 1);
        // No rotation on open, so a restart appends to the current file.
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(file, maxSize, rolled, false, handlers);
        sink->set_formatter(std::make_unique<LineFormatter>());
        auto logger = std::make_shared<spdlog::logger>("kelo", std::move(sink));
        // The logger passes every level, because filtering happens earlier in enabled through
        // KLOG; so setMaxSeverity needs no change inside spdlog.
        logger->set_level(spdlog::level::trace);
        // Flushing after every line keeps the file complete up to the last line written.
        logger->flush_on(spdlog::level::trace);
        return logger;
    } catch (const spdlog::spdlog_ex &) {
        return nullptr;
    }
}

} // namespace

Config readConfig(const QString &iniPath, const QString &defaultFolder)
{
    Config config;
    config.folder = defaultFolder;
    config.defaultFolder = defaultFolder;
    // Without the file every default stands, including maxSeverity 2, so only fatal and error
    // lines are written.
    if (!QFileInfo::exists(iniPath))
        return config;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("global"));
    bool ok = false;
    // A non-numeric level keeps the default. A number is taken unchecked, so 9 enables every
    // severity and 0 turns logging off.
    const int level = ini.value(QStringLiteral("default_loglevel")).toString().toInt(&ok);
    if (ok)
        config.maxSeverity = level;
    // Backslashes become slashes so that the path is joined with "/" like the default folder.
    if (ini.value(QStringLiteral("use_custom_logdir")).toString().toInt() != 0) {
        QString dir = ini.value(QStringLiteral("logdir")).toString();
        dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // The length is checked before the trailing "/" is added, so exactly 259 characters are
        // accepted.
        if (dir.size() > kMaxFolderLength) {
            config.notes.push_back("logdir is longer than " + std::to_string(kMaxFolderLength)
                                   + " characters, using the default folder");
        } else if (!dir.isEmpty()) {
            if (!dir.endsWith(QLatin1Char('/')))
                dir += QLatin1Char('/');
            config.folder = dir;
        }
    }
    // The current defaults serve as fallbacks, so a missing key keeps 20 MB and 10 files.
    config.maxFileSizeMb = clampedSetting<qint64>(ini, "maxFileSize", config.maxFileSizeMb, kMaxFileSizeMb, config.notes);
    config.maxFiles = clampedSetting<int>(ini, "maxFiles", config.maxFiles, kMaxFiles, config.notes);
    return config;
}

bool init(const Config &config)
{
    // Closing the previous logger first means a failed init leaves no logger, not the old one.
    shutdown();
    std::vector<std::string> notes = config.notes;
    std::shared_ptr<spdlog::logger> logger = openLogger(config, config.folder);
    // Falls back only when a different default exists, so the same folder is not tried twice.
    if (!logger && !config.defaultFolder.isEmpty() && config.defaultFolder != config.folder) {
        notes.push_back("log folder " + config.folder.toStdString() + " cannot hold the log, using "
                        + config.defaultFolder.toStdString());
        logger = openLogger(config, config.defaultFolder);
    }
    if (!logger)
        return false;
    {
        std::lock_guard lock(g_loggerMutex);
        // Published before the notes, because write reads g_logger.
        g_logger = std::move(logger);
    }
    for (const std::string &note : notes)
        write(Severity::Warning, __PRETTY_FUNCTION__, __LINE__, "log settings: " + note);
    g_maxSeverity.store(config.maxSeverity);
    return true;
}

void shutdown()
{
    // The level is cleared before taking the lock, so no new KLOG lines are built while the logger
    // is flushed and released; a write that already holds its copy still finishes on it.
    g_maxSeverity.store(0);
    std::lock_guard lock(g_loggerMutex);
    if (g_logger)
        g_logger->flush();
    g_logger.reset();
}

void flush()
{
    std::lock_guard lock(g_loggerMutex);
    if (g_logger)
        g_logger->flush();
}

bool enabled(Severity severity)
{
    // None is never enabled, whatever the level.
    return severity != Severity::None && int(severity) <= g_maxSeverity.load(std::memory_order_relaxed);
}

void setMaxSeverity(Severity severity)
{
    // Takes effect at the next KLOG test; without a logger, nothing is written anyway.
    g_maxSeverity.store(int(severity));
}

void write(Severity severity, const char *prettyFunction, int line, std::string message)
{
    std::shared_ptr<spdlog::logger> logger;
    {
        std::lock_guard lock(g_loggerMutex);
        // Only the pointer copy is under the lock; formatting and the file write happen outside
        // it, and the _mt sink does its own locking.
        logger = g_logger;
    }
    if (!logger)
        return;
    // Only the message is masked; the function name and the line are added later by the formatter.
    redact(message);
    // each call site's text is a literal with a fixed address: name it once per thread
    thread_local std::unordered_map<const char *, std::string> names;
    auto found = names.find(prettyFunction);
    if (found == names.end())
        found = names.emplace(prettyFunction, functionName(prettyFunction ? prettyFunction : "")).first;
    const std::string &function = found->second;
    try {
        // The name goes in as the source location's function, which LineFormatter reads back. Its
        // c_str stays valid because the map entry lives as long as the thread, and unordered_map
        // nodes do not move on rehash.
        logger->log(spdlog::source_loc{"", line, function.c_str()}, toSpd(severity), std::string_view(message));
    } catch (...) {
        // a line that cannot be written is lost
    }
}

std::string functionName(std::string_view pretty)
{
    // Cut the parameter list of the outermost function: the first "(" outside template brackets that is
    // not part of "operator()" or "(anonymous namespace)".
    int depth = 0;
    size_t paren = std::string_view::npos;
    for (size_t i = 0; i < pretty.size(); ++i) {
        const char c = pretty[i];
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (c == '(' && depth == 0) {
            if (pretty.substr(i).starts_with("(anonymous namespace)")) {
                // Adds 20 here; with the loop's ++i this passes all 21 characters of "(anonymous
                // namespace)".
                i += 20;
                continue;
            }
            // For operator(), this "(" belongs to the name: step onto the ")" so that the next "("
            // is taken as the parameter list.
            if (i >= 8 && pretty.substr(i - 8, 8) == "operator" && pretty.substr(i).starts_with("()")) {
                ++i;
                continue;
            }
            paren = i;
            break;
        }
    }
    // "void kelo::net::Client::send(const QString&)" is cut to "void kelo::net::Client::send".
    std::string_view head = pretty.substr(0, paren);
    // the name starts after the last space outside template brackets (the return type precedes it)
    depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '<')
            ++depth;
        else if (head[i] == '>' && depth > 0)
            --depth;
        else if (head[i] == ' ' && depth == 0 && !head.substr(0, i).ends_with(','))
            start = i + 1;
    }
    // "Box<T>::get<int>" becomes "Box::get" below, keeping only the characters outside angle
    // brackets.
    std::string name(head.substr(start));
    // strip template arguments of the function and its class
    std::string plain;
    depth = 0;
    for (char c : name) {
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (depth == 0)
            plain += c;
    }
    // keep Class::Method, drop the namespaces
    const size_t last = plain.rfind("::");
    // A name with no "::", or with only a leading one, is returned whole.
    if (last == std::string::npos || last == 0)
        return plain;
    const size_t prev = plain.rfind("::", last - 1);
    // Keeps the last two parts: "kelo::net::Client::send" gives "Client::send", but "kelo::send"
    // stays "kelo::send".
    std::string result = prev == std::string::npos ? plain : plain.substr(prev + 2);
    constexpr std::string_view anon = "(anonymous namespace)::";
    if (result.starts_with(anon))
        result.erase(0, anon.size());
    return result;
}

const char *severityName(Severity severity)
{
    switch (severity) {
    case Severity::Fatal: return "FATAL";
    case Severity::Error: return "ERROR";
    case Severity::Warning: return "WARN";
    case Severity::Info: return "INFO";
    case Severity::Debug: return "DEBUG";
    case Severity::Verbose: return "VERB";
    case Severity::None: break;
    }
    return "NONE";
}

std::string formatLine(qint64 msecs, Severity severity, qint64 threadId, std::string_view function, int line,
                       std::string_view message)
{
    // the local-time conversion looks at the zone file on every call: convert once per second and thread
    thread_local std::time_t cachedSecond = -1;
    thread_local std::tm tm {};
    const std::time_t seconds = std::time_t(msecs / 1000);
    if (seconds != cachedSecond) {
        // localtime_r fills the per-thread tm; within the same second only the milliseconds
        // change.
        localtime_r(&seconds, &tm);
        cachedSecond = seconds;
    }
    std::string out;
    out.reserve(64 + function.size() + message.size());
    appendPadded(out, tm.tm_year + 1900, 4);
    out += '-';
    appendPadded(out, tm.tm_mon + 1, 2);
    out += '-';
    appendPadded(out, tm.tm_mday, 2);
    out += ' ';
    appendPadded(out, tm.tm_hour, 2);
    out += ':';
    appendPadded(out, tm.tm_min, 2);
    out += ':';
    appendPadded(out, tm.tm_sec, 2);
    out += '.';
    // The milliseconds come straight from msecs: 5123 gives second 5 and ".123".
    appendPadded(out, int(msecs % 1000), 3);
    out += "[ ";
    std::string name = severityName(severity);
    // Names are padded to five characters, so the field reads "[ WARN ]" or "[ ERROR]"; the "["
    // follows the milliseconds with no space.
    name.resize(std::max<size_t>(5, name.size()), ' ');
    out += name;
    out += "] [";
    out += std::to_string(threadId);
    out += "] [";
    out += function;
    out += '@';
    out += std::to_string(line);
    out += "] - ";
    out += message;
    // CRLF on every platform, matching the header.
    out += "\r\n";
    return out;
}

std::string fileHeader()
{
    // The prefix bytes come first, so they sit at the start of a new file.
    return std::string("\xEF\xBB\xBF") + kHeader;
}

void redact(std::string &text)
{
    // A single left-to-right pass. Each masker returns where to resume, past any mask it wrote, so
    // replacements are never rescanned and the loop ends even though the text changes length.
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"')
            i = maskJsonValue(text, i);
        else if ((i == 0 || isBoundary(text[i - 1])) && (c == 'p' || c == 't' || c == 'l' || c == 's'))
            i = maskQueryValue(text, i);
        else
            ++i;
    }
}

std::string redacted(std::string text)
{
    redact(text);
    return text;
}

} // namespace kelo::log
