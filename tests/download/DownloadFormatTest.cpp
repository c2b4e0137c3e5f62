/*
 * Unit tests for the download formatting helpers. Each test runs FormatSize, FileTypeIcon or
 * FormatTimeLeft over a table of inputs and compares the result with the exact expected text,
 * streaming the input into the failure message.
 */
#include "download/DownloadFormat.h"

#include <gtest/gtest.h>

using namespace kelo;

TEST(DownloadFormat, SizesKeepTheirUnitsAndBoundaries)
{
    // The cases mark where the units change. 1024 bytes stays in bytes because a size must be
    // strictly above 1 KB, and 1536 is 1.5 × 1024, giving "1.50KB".
    const std::pair<std::int64_t, const char *> cases[] = {
        {0, "0B"},
        {1024, "1024B"}, // not above 1 KB
        {1536, "1.50KB"},
        {1024 * 1024, "1024.00KB"},
        {1024 * 1024 + 11 * 1024, "1.01MB"},
        {5LL * 1024 * 1024 * 1024, "5120.00MB"}, // no unit above MB, and no overflow past 4 GB
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(FormatSize(bytes).toStdString(), text) << bytes;
}

TEST(DownloadFormat, IconsByTheExactExtension)
{
    // Icons are chosen by the last extension only, and case counts, so "a.PDF" gets the default
    // icon.
    const std::pair<const char *, const char *> cases[] = {
        {"a.pptx", "Default_Ex_ppt.png"},   {"a.xls", "Default_Ex_excel.png"}, {"a.b.jpg", "Default_Ex_image.png"},
        {"a.ccr", "Default_Ex_video.png"},  {"a.gr", "Default_Ex_video.png"},  {"a.docx", "Default_Ex_word.png"},
        {"a.PDF", "Default_Ex_default.png"}, {"noext", "Default_Ex_default.png"}, {"a.pdf", "Default_Ex_pdf.png"},
    };
    for (const auto &[name, icon] : cases)
        EXPECT_EQ(FileTypeIcon(QString::fromUtf8(name)).toStdString(), icon) << name;
}

TEST(DownloadFormat, TimeLeftNeedsASpeed)
{
    // A zero speed or zero bytes left gives no text at all.
    EXPECT_TRUE(FormatTimeLeft(1000, 0).isEmpty());
    EXPECT_TRUE(FormatTimeLeft(0, 1000).isEmpty());
    // 90000 bytes at 1000 per second is 90 s, shown as "01:30". 3725 s is 1 h 2 min 5 s,
    // "1:02:05".
    EXPECT_TRUE(FormatTimeLeft(90 * 1000, 1000).endsWith("01:30"));
    EXPECT_TRUE(FormatTimeLeft(3725 * 1000, 1000).endsWith("1:02:05"));
}
