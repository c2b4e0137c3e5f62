#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string_view>

// Display texts and small file helpers shared by the windows.
namespace kelo {

// "1024B", "1.50KB", "1024.00KB", "1.50MB".
QString sizeText(std::int64_t bytes);

// The time label of a chat message ("今天 09:05", "昨天 …", "前天 …", a weekday name, "MM-dd" or
// "yyyy-MM-dd", then " HH:mm"), in local time relative to `now`; empty for a time of 0 or less.
QString conversationTime(std::int64_t msecsSinceEpoch, const QDateTime &now = QDateTime::currentDateTime());

// 1 (Monday) … 7 (Sunday) → "星期一" … "星期日"; empty for any other number.
QString weekdayName(int weekday);

// The skin picture for a file extension (compared exactly: "PDF" is not "pdf").
QString fileTypeIcon(std::string_view extension);

// Seconds since 1970 of a local time read by a scanf format with six integers (year, month, day, hour,
// minute, second); -1 when the text holds fewer numbers than the format.
std::int64_t parseDateTime(const char *text, const char *format);

// Free megabytes available to the user on the folder's file system; 0 when it cannot be told.
double freeSpaceMb(const QString &folder);

// True when the file exists and loads as an image.
bool isPicture(const QString &path);

// The text cut at every separator (empty parts kept).
QStringList split(const QString &text, QChar separator);

} // namespace kelo
