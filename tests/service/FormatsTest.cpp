/*
 * Checks the display and file helpers: byte counts as text, chat timestamps relative to a given
 * "now", weekday names, icon names by extension, strict date parsing, free disk space, picture
 * detection and splitting. Times are built as local QDateTimes so the expected texts match the
 * local clock. The file tests work inside a QTemporaryDir that is deleted when it goes out of
 * scope.
 */
#include "service/Formats.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelo;

TEST(Formats, SizeText)
{
    const std::pair<std::int64_t, const char *> cases[] = {
        {0, "0B"},           {1024, "1024B"},
        {1536, "1.50KB"},    {1048576, "1024.00KB"},
        {1572864, "1.50MB"}, {5'000'000'000LL, "4768.37MB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(sizeText(bytes), QString::fromLatin1(text)) << bytes;
}

namespace {

// The message time as local epoch milliseconds, the form conversationTime takes for its first
// argument.
std::int64_t msecs(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi)).toMSecsSinceEpoch();
}

QDateTime at(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

} // namespace

// With "now" on Sunday 12-13, the 9th and 7th are still in the week that starts on Monday and get
// weekday names, while the 6th gets "12-06". From Monday 12-14 the 10th falls in the previous
// week. A message from another year gets the full date.
TEST(Formats, ConversationTime)
{
    // 2026-12-13 is a Sunday, 2026-12-14 a Monday
    const QDateTime sunday = at(2026, 12, 13, 18, 30);
    const QDateTime monday = at(2026, 12, 14, 8, 0);
    struct Case
    {
        std::int64_t message;
        QDateTime now;
        QString text;
    };
    const Case cases[] = {
        {msecs(2026, 12, 13, 9, 5), sunday, QStringLiteral("今天 09:05")},
        {msecs(2026, 12, 12, 23, 59), sunday, QStringLiteral("昨天 23:59")},
        {msecs(2026, 12, 11, 7, 1), sunday, QStringLiteral("前天 07:01")},
        {msecs(2026, 12, 9, 14, 0), sunday, QStringLiteral("星期三 14:00")},
        {msecs(2026, 12, 10, 10, 30), monday, QStringLiteral("12-10 10:30")},
        {msecs(2026, 12, 7, 10, 30), sunday, QStringLiteral("星期一 10:30")},
        {msecs(2026, 12, 6, 10, 30), sunday, QStringLiteral("12-06 10:30")},
        {msecs(2025, 12, 31, 23, 0), at(2026, 1, 5, 9, 0), QStringLiteral("2025-12-31 23:00")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(conversationTime(c.message, c.now), c.text) << c.text.toStdString();
    // Zero and negative timestamps give an empty text rather than a date near the epoch.
    EXPECT_EQ(conversationTime(0, sunday), QString());
    EXPECT_EQ(conversationTime(-1000, sunday), QString());
}

// The weekday number runs from 1 for Monday to 7 for Sunday; 0 and 8 give an empty string.
TEST(Formats, WeekdayNames)
{
    EXPECT_EQ(weekdayName(1), QStringLiteral("星期一"));
    EXPECT_EQ(weekdayName(7), QStringLiteral("星期日"));
    EXPECT_EQ(weekdayName(0), QString());
    EXPECT_EQ(weekdayName(8), QString());
}

// The extension match is case-sensitive, so "PDF" falls back to the default icon. Several
// extensions share one icon (pptx to ppt, docx to word).
TEST(Formats, FileTypeIconComparesExactly)
{
    EXPECT_EQ(fileTypeIcon("pdf"), QStringLiteral("Default_Ex_pdf.png"));
    EXPECT_EQ(fileTypeIcon("PDF"), QStringLiteral("Default_Ex_default.png"));
    EXPECT_EQ(fileTypeIcon("pptx"), QStringLiteral("Default_Ex_ppt.png"));
    EXPECT_EQ(fileTypeIcon("ccr"), QStringLiteral("Default_Ex_video.png"));
    EXPECT_EQ(fileTypeIcon("docx"), QStringLiteral("Default_Ex_word.png"));
    EXPECT_EQ(fileTypeIcon(""), QStringLiteral("Default_Ex_default.png"));
}

// The pattern is scanf-style, and the result is local epoch seconds. Input that fills fewer than
// all six numbers gives -1 rather than a partial date.
TEST(Formats, ParseDateTimeNeedsEveryNumber)
{
    const char *format = "%d-%d-%d %d:%d:%d";
    EXPECT_EQ(parseDateTime("2026-12-13 09:05:07", format),
              QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7)).toSecsSinceEpoch());
    EXPECT_EQ(parseDateTime("2026-12-13", format), -1);
    EXPECT_EQ(parseDateTime("2026-12-13 09:05", format), -1);
    EXPECT_EQ(parseDateTime("", format), -1);
    EXPECT_EQ(parseDateTime("abc", format), -1);
}

// A path that does not exist gives 0.0 instead of the free space of an existing parent.
TEST(Formats, FreeSpace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_GT(freeSpaceMb(dir.path()), 0.0);
    EXPECT_EQ(freeSpaceMb(dir.path() + QStringLiteral("/missing/deeper")), 0.0);
}

// The file's content is decoded, not its name: text saved as .png fails, as do a missing file and
// a directory.
TEST(Formats, IsPictureLoadsTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath(QStringLiteral("a.png"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(png, "PNG"));
    const QString fake = dir.filePath(QStringLiteral("b.png"));
    QFile file(fake);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    EXPECT_TRUE(isPicture(png));
    EXPECT_FALSE(isPicture(fake));
    EXPECT_FALSE(isPicture(dir.filePath(QStringLiteral("missing.png"))));
    EXPECT_FALSE(isPicture(dir.path()));
}

// Adjacent separators yield an empty QString element, and text without a separator gives a
// one-element list.
TEST(Formats, SplitKeepsEmptyParts)
{
    EXPECT_EQ(split(QStringLiteral("a,b,,c"), QLatin1Char(',')),
              (QStringList {QStringLiteral("a"), QStringLiteral("b"), QString(), QStringLiteral("c")}));
    EXPECT_EQ(split(QStringLiteral("abc"), QLatin1Char(',')), QStringList {QStringLiteral("abc")});
}
