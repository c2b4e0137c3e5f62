#pragma once

#include <QByteArray>
#include <QString>

#include <charconv>
#include <concepts>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kelo::log {

// Severities as the log settings number them: a line is written when its number is at most the
// configured "default_loglevel".
enum class Severity { None = 0, Fatal = 1, Error = 2, Warning = 3, Info = 4, Debug = 5, Verbose = 6 };

inline constexpr qint64 kMaxFileSizeMb = 1024;
inline constexpr int kMaxFiles = 100;
inline constexpr int kMaxFolderLength = 259;

struct Config
{
    int maxSeverity = 2;
    QString folder;          // ends in "/"
    qint64 maxFileSizeMb = 20; // 1 … kMaxFileSizeMb
    int maxFiles = 10;         // 1 … kMaxFiles
    QString defaultFolder;   // used when `folder` cannot hold the file
    std::vector<std::string> notes; // settings that were not taken as written, one line each
};

// "KeloLogConf.ini", section "global"; a missing file or key keeps the default. Sizes and counts out of range
// are clamped and a folder longer than kMaxFolderLength is refused, each with a note.
Config readConfig(const QString &iniPath, const QString &defaultFolder);

// Opens the rolling "KeloClientChat.log" in the folder (created when missing); when that folder cannot hold
// the file, in the default folder. The notes of the settings and of the fallback are written first, whatever
// the severity. Returns false when no file can be opened; nothing is logged then.
bool init(const Config &config);
void shutdown();
void flush();

bool enabled(Severity severity);
void setMaxSeverity(Severity severity);

// Writes one finished line; the message is redacted first.
void write(Severity severity, const char *prettyFunction, int line, std::string message);

// "Class::Method" of a __PRETTY_FUNCTION__ text (namespaces dropped, lambdas named by their function).
std::string functionName(std::string_view prettyFunction);

// The line exactly as the file holds it.
std::string formatLine(qint64 msecsSinceEpoch, Severity severity, qint64 threadId, std::string_view function,
                       int line, std::string_view message);
const char *severityName(Severity severity);
std::string fileHeader(); // the byte-order mark and the "Log Start" header of a new file

// Masks secrets (p, tc, tk, ticket, token, logoutTicket, sessionId in query or form text; "tk", "ticket", "token",
// "logoutTicket", "sessionId" JSON members) in place. Every log line passes through it.
void redact(std::string &text);
std::string redacted(std::string text);

class LineBuilder
{
public:
    LineBuilder(Severity severity, const char *prettyFunction, int line)
        : m_severity(severity)
        , m_function(prettyFunction)
        , m_line(line)
    {
    }
    ~LineBuilder() { write(m_severity, m_function, m_line, std::move(m_text)); }
    LineBuilder(const LineBuilder &) = delete;
    LineBuilder &operator=(const LineBuilder &) = delete;

    LineBuilder &operator<<(std::string_view text)
    {
        m_text.append(text);
        return *this;
    }
    LineBuilder &operator<<(const char *text) { return *this << std::string_view(text ? text : ""); }
    LineBuilder &operator<<(const std::string &text) { return *this << std::string_view(text); }
    LineBuilder &operator<<(const QString &text) { return *this << std::string_view(text.toStdString()); }
    LineBuilder &operator<<(const QByteArray &bytes)
    {
        return *this << std::string_view(bytes.constData(), size_t(bytes.size()));
    }
    LineBuilder &operator<<(char c)
    {
        m_text += c;
        return *this;
    }
    LineBuilder &operator<<(bool value) { return *this << (value ? '1' : '0'); }
    template<std::integral T>
    LineBuilder &operator<<(const T &value)
    {
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
        m_text.append(buf, size_t(end - buf));
        return *this;
    }
    // anything else a stream can print (floating point, enums)
    template<typename T>
    LineBuilder &operator<<(const T &value)
    {
        std::ostringstream stream;
        stream << value;
        m_text += stream.str();
        return *this;
    }

private:
    Severity m_severity;
    const char *m_function;
    int m_line;
    std::string m_text;
};

} // namespace kelo::log

// The severity is tested before anything of the line is built. A one-pass loop rather than if/else, so the
// macro is safe inside an unbraced if.
#define KLOG(severity) \
    for (bool kelo_log_once_ = ::kelo::log::enabled(severity); kelo_log_once_; kelo_log_once_ = false) \
        ::kelo::log::LineBuilder(severity, __PRETTY_FUNCTION__, __LINE__)

#define KLOG_FATAL KLOG(::kelo::log::Severity::Fatal)
#define KLOG_ERROR KLOG(::kelo::log::Severity::Error)
#define KLOG_WARN KLOG(::kelo::log::Severity::Warning)
#define KLOG_INFO KLOG(::kelo::log::Severity::Info)
#define KLOG_DEBUG KLOG(::kelo::log::Severity::Debug)
#define KLOG_VERB KLOG(::kelo::log::Severity::Verbose)
