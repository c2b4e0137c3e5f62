/*
 * Turns raw numbers and files into the texts and checks the windows show: byte sizes, chat time
 * labels, weekday names, file-type icons, parsed local times, free space and picture detection.
 * Translatable words go through the "kelo::Formats" context, with the Chinese source strings as
 * keys. conversationTime takes its day label from dayPart, which falls back to a weekday name and
 * then to a numeric date.
 */
#include "service/Formats.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QStorageInfo>

#include <cstdio>
#include <ctime>

namespace kelo {

namespace {

QString trText(const char *text)
{
    return QCoreApplication::translate("kelo::Formats", text);
}

QString dayPart(const QDate &day, const QDateTime &now)
{
    const QDate today = now.date();
    if (day == today)
        return trText(QT_TRANSLATE_NOOP("kelo::Formats", "今天"));
    // now minus 24 hours gives yesterday's date, and minus 48 hours the day before that.
    if (day == now.addSecs(-86400).date())
        return trText(QT_TRANSLATE_NOOP("kelo::Formats", "昨天"));
    if (day == now.addSecs(-172800).date())
        return trText(QT_TRANSLATE_NOOP("kelo::Formats", "前天"));
    const qint64 daysBefore = day.daysTo(today);
    // A weekday name only within the current week: with today a Friday (5) and the day the Monday
    // before (1), 5 > 1 and the gap is 4, giving "星期一"; last week's Saturday fails 6 > 5 and falls
    // through to a date.
    if (today.dayOfWeek() > day.dayOfWeek() && daysBefore >= 0 && daysBefore <= 7)
        return weekdayName(day.dayOfWeek());
    if (day.year() == today.year())
        return QString::asprintf("%02d-%02d", day.month(), day.day());
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

} // namespace

QString sizeText(std::int64_t bytes)
{
    const double k = double(bytes) / 1024.0;
    // Both thresholds are strict: 1024 bytes gives k = 1.0, so "1024B"; 1048576 gives "1024.00KB";
    // 1572864 gives "1.50MB".
    if (k / 1024.0 > 1.0)
        return QString::asprintf("%.2fMB", k / 1024.0);
    if (k > 1.0)
        return QString::asprintf("%.2fKB", k);
    return QString::asprintf("%lldB", static_cast<long long>(bytes));
}

QString conversationTime(std::int64_t msecsSinceEpoch, const QDateTime &now)
{
    if (msecsSinceEpoch <= 0)
        return {};
    // Only whole seconds are kept. now is converted to local time as well, so both dates are
    // compared in the same zone.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(msecsSinceEpoch / 1000);
    const QDateTime localNow = now.toLocalTime();
    return dayPart(at.date(), localNow) + QLatin1Char(' ')
        + QString::asprintf("%02d:%02d", at.time().hour(), at.time().minute());
}

QString weekdayName(int weekday)
{
    static const char *const kNames[] = {
        QT_TRANSLATE_NOOP("kelo::Formats", "星期一"), QT_TRANSLATE_NOOP("kelo::Formats", "星期二"),
        QT_TRANSLATE_NOOP("kelo::Formats", "星期三"), QT_TRANSLATE_NOOP("kelo::Formats", "星期四"),
        QT_TRANSLATE_NOOP("kelo::Formats", "星期五"), QT_TRANSLATE_NOOP("kelo::Formats", "星期六"),
        QT_TRANSLATE_NOOP("kelo::Formats", "星期日"),
    };
    if (weekday < 1 || weekday > 7)
        return {};
    // Monday is 1, matching QDate::dayOfWeek, which dayPart passes in.
    return trText(kNames[weekday - 1]);
}

QString fileTypeIcon(std::string_view extension)
{
    struct Icon
    {
        std::string_view extension;
        const char *picture;
    };
    static constexpr Icon kIcons[] = {
        {"ppt", "Default_Ex_ppt.png"},    {"pptx", "Default_Ex_ppt.png"},  {"xls", "Default_Ex_excel.png"},
        {"xlsx", "Default_Ex_excel.png"}, {"png", "Default_Ex_image.png"}, {"jpg", "Default_Ex_image.png"},
        {"bmp", "Default_Ex_image.png"},  {"mp3", "Default_Ex_mp3.png"},   {"pdf", "Default_Ex_pdf.png"},
        {"psd", "Default_Ex_psd.png"},    {"rar", "Default_Ex_rar.png"},   {"txt", "Default_Ex_text.png"},
        {"mp4", "Default_Ex_video.png"},  {"gr", "Default_Ex_video.png"},  {"ccr", "Default_Ex_video.png"},
        {"doc", "Default_Ex_word.png"},   {"docx", "Default_Ex_word.png"},
    };
    for (const Icon &icon : kIcons) {
        if (icon.extension == extension)
            return QString::fromLatin1(icon.picture);
    }
    return QStringLiteral("Default_Ex_default.png");
}

std::int64_t parseDateTime(const char *text, const char *format)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // sscanf must assign all six fields; a format with fewer conversions therefore also gives -1.
    if (std::sscanf(text, format, &year, &month, &day, &hour, &minute, &second) != 6)
        return -1;
    std::tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // -1 lets mktime decide whether daylight saving applies to that local time.
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

double freeSpaceMb(const QString &folder)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady())
        return 0;
    return double(storage.bytesAvailable()) / (1024.0 * 1024.0);
}

bool isPicture(const QString &path)
{
    // isFile is checked first, so a missing path or a folder is refused before any image load is
    // tried.
    return QFileInfo(path).isFile() && !QImage(path).isNull();
}

QStringList split(const QString &text, QChar separator)
{
    return text.split(separator);
}

} // namespace kelo
