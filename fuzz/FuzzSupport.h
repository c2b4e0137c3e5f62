#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// What every fuzz target shares: the input as text, a property check that stops the run, and the input as a
// file for the parsers that read one.
namespace kelo::fuzz {

inline std::string_view textOf(const std::uint8_t *data, std::size_t size)
{
    return {reinterpret_cast<const char *>(data), size};
}

// A broken property is a finding like a crash: libFuzzer keeps the input that broke it.
[[noreturn]] inline void fail(const char *what, std::string_view input)
{
    std::fprintf(stderr, "property broken: %s (input of %zu bytes)\n", what, input.size());
    std::abort();
}

#define KELO_FUZZ_CHECK(condition, input) \
    do { \
        if (!(condition)) \
            ::kelo::fuzz::fail(#condition, input); \
    } while (false)

// The input written to a file of this process's own (the same path on every run), for parsers that read files.
inline QString inputFile(std::string_view bytes, const char *name)
{
    static const QString folder = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/kelo-fuzz-%1").arg(QCoreApplication::applicationPid());
        QDir().mkpath(path);
        return path;
    }();
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    QFile file(path);
    // unbuffered: one write of the input, without a fresh 16 KiB buffer for every run
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        std::abort(); // the machine, not the parser: stop rather than fuzz an empty file
    return path;
}

} // namespace kelo::fuzz
