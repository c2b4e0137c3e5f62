/*
 * Formats the size, speed and time left shown in a downloads row, and picks the file-type picture
 * name. FormatSpeed builds on FormatSize. FormatTimeLeft rounds the remaining time up to whole
 * seconds and lays it out as a clock.
 */
#include "download/DownloadFormat.h"

#include <QCoreApplication>
#include <QHash>

#include <cmath>

namespace kelo {

QString FormatSize(std::int64_t bytes)
{
    // The thresholds are a strict "> 1" on 1024-based units. So 1048576 bytes gives m == 1 and
    // shows as "1024.00KB", not as MB.
    const double k = double(bytes) / 1024.0;
    const double m = k / 1024.0;
    if (m > 1)
        return QString::asprintf("%.2fMB", m);
    if (k > 1)
        return QString::asprintf("%.2fKB", k);
    // Up to 1024 bytes, the count is shown whole.
    return QStringLiteral("%1B").arg(bytes);
}

QString FileTypeIcon(const QString &fileName)
{
    static const QHash<QString, QString> icons = {
        {"ppt", "ppt"},   {"pptx", "ppt"},  {"xls", "excel"}, {"xlsx", "excel"}, {"png", "image"},
        {"jpg", "image"}, {"bmp", "image"}, {"mp3", "mp3"},   {"pdf", "pdf"},    {"psd", "psd"},
        {"rar", "rar"},   {"txt", "text"},  {"mp4", "video"}, {"gr", "video"},   {"ccr", "video"},
        {"doc", "word"},  {"docx", "word"},
    };
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A trailing dot leaves an empty extension, which is not a key, so "file." also gets the
    // default picture.
    const QString kind = dot < 0 ? QString() : icons.value(fileName.mid(dot + 1));
    return QStringLiteral("Default_Ex_%1.png").arg(kind.isEmpty() ? QStringLiteral("default") : kind);
}

QString FormatSpeed(double bytesPerSecond)
{
    // Anything under one byte per second shows nothing. Fractions are truncated: 2.9 becomes
    // "2B/s".
    if (bytesPerSecond < 1)
        return QString();
    return FormatSize(std::int64_t(bytesPerSecond)) + QStringLiteral("/s");
}

QString FormatTimeLeft(std::int64_t bytesLeft, double bytesPerSecond)
{
    if (bytesLeft <= 0 || bytesPerSecond < 1)
        return QString();
    // The quotient is rounded up: 1000 bytes at 300 B/s is 3.33 s, shown as "00:04". From 3600 s
    // the hour field appears, so 3600 s is "1:00:00".
    const std::int64_t seconds = std::int64_t(std::ceil(double(bytesLeft) / bytesPerSecond));
    const QString clock = seconds >= 3600
        ? QString::asprintf("%lld:%02lld:%02lld", (long long)(seconds / 3600), (long long)(seconds / 60 % 60),
                            (long long)(seconds % 60))
        : QString::asprintf("%02lld:%02lld", (long long)(seconds / 60), (long long)(seconds % 60));
    // The prefix goes through translation under the "DownloadFormat" context, so it can be
    // localized.
    return QCoreApplication::translate("DownloadFormat", "剩余 %1").arg(clock);
}

} // namespace kelo
