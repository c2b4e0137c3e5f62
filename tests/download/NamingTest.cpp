/*
 * Tests the file-name helpers and the quoting of autostart commands. Covered are character
 * cleaning, space removal, name validity, numbered unique names before the last dot, reservation
 * that creates the file, trimming to 255 UTF-8 bytes while keeping the suffix and extension, the
 * date text, and the Exec value.
 */
#include "download/CRegeditManager.h"
#include "download/FileNames.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kelo;

TEST(FileNames, CleanAndRemoveSpaces)
{
    // Separators, quotes, angle brackets, pipe, asterisk, tab, CR and LF are removed, while "?"
    // and ":" are kept.
    EXPECT_EQ(CleanFileName(QString::fromUtf8("a/b\\c*d|e'f>g<h\"i\tj\nk\rl?m:n.pdf")),
              "abcdefghijkl?m:n.pdf");
    // Every space is removed, including the one before the extension.
    EXPECT_EQ(RemoveSpaces("第1讲 讲义 .pdf"), "第1讲讲义.pdf");
    EXPECT_FALSE(IsUsableFileName(""));
    EXPECT_FALSE(IsUsableFileName(".."));
    EXPECT_FALSE(IsUsableFileName("."));
    EXPECT_TRUE(IsUsableFileName("..a"));
}

TEST(FileNames, UniqueNamesNumberBeforeTheExtension)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // With the third argument 0, a free name is returned unchanged, and a taken one gets the first
    // free number, which is (2) here because (1) also exists.
    EXPECT_EQ(MakeUniqueFileName(folder, "report.pdf", 0), "report.pdf");
    QFile(folder + "/report.pdf").open(QIODevice::WriteOnly);
    QFile(folder + "/report(1).pdf").open(QIODevice::WriteOnly);
    EXPECT_EQ(MakeUniqueFileName(folder, "report.pdf", 0), "report(2).pdf");
    // With a non-zero third argument the name is numbered even though the folder has no such file,
    // and the number goes before the last dot only.
    EXPECT_EQ(MakeUniqueFileName(folder, "a.tar.gz", 1), "a.tar(1).gz");
    EXPECT_EQ(MakeUniqueFileName(folder, ".hidden", 1), ".hidden"); // no "." after the first character

    // Reserving creates the file, so a second task with the same name gets the next one.
    EXPECT_EQ(ReserveUniqueFileName(folder, "report.pdf"), "report(2).pdf");
    EXPECT_TRUE(QFile::exists(folder + "/report(2).pdf"));
    EXPECT_EQ(ReserveUniqueFileName(folder, "report.pdf"), "report(3).pdf");
    EXPECT_EQ(ReserveUniqueFileName(folder, "notes"), "notes");
    EXPECT_EQ(ReserveUniqueFileName(folder, "notes"), "notes(1)");
    // When the folder is missing nothing can be created, and an empty name is returned.
    EXPECT_EQ(ReserveUniqueFileName(folder + "/missing", "x.pdf"), "");
}

TEST(FileNames, LongNamesAreCutKeepingSuffixAndExtension)
{
    // Each of these characters takes 3 bytes in UTF-8, so 200 of them are 600 bytes, far past 255.
    const QString longStem = QString(200, QChar(u'课')); // 600 bytes
    const QString cut = FitFileName(longStem + "--回放.mp4");
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_TRUE(cut.endsWith("--回放.mp4"));
    EXPECT_TRUE(cut.startsWith(QString(10, QChar(u'课'))));
    EXPECT_EQ(FitFileName("short.pdf"), "short.pdf");

    const QString numbered = FitFileName(longStem + "--资料(12).pdf");
    EXPECT_LE(numbered.toUtf8().size(), 255);
    EXPECT_TRUE(numbered.endsWith("--资料(12).pdf"));

    // Non-BMP characters are never split.
    const QString emoji = FitFileName(QString::fromUtf8("😀").repeated(100) + ".pdf");
    EXPECT_LE(emoji.toUtf8().size(), 255);
    // Each emoji and ".pdf" take 4 bytes each. Keeping 62 whole emoji gives 248+4=252 bytes, while
    // a split character would leave a remainder.
    EXPECT_EQ(emoji.toUtf8().size() % 4, 0);

    QTemporaryDir dir;
    const QString reserved = ReserveUniqueFileName(dir.path(), longStem + "--课件.pdf");
    EXPECT_LE(reserved.toUtf8().size(), 255);
    EXPECT_TRUE(QFile::exists(dir.filePath(reserved)));
    const QString second = ReserveUniqueFileName(dir.path(), longStem + "--课件.pdf");
    // The number is inserted before the extension even after the stem has been cut to fit.
    EXPECT_TRUE(second.endsWith("--课件(1).pdf"));
    EXPECT_LE(second.toUtf8().size(), 255);
}

TEST(FileNames, TodayHasNoLeadingZeros)
{
    const QDate d = QDate::currentDate();
    // Month and day are plain integers, so single digits get no leading zero.
    EXPECT_EQ(TodayText(),
              QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day()).toStdString());
}

TEST(Autostart, ExecValueIsQuotedForDesktopEntries)
{
    EXPECT_EQ(CRegeditManager::DesktopExecValue("/opt/kelo/bin/kelo"), "\"/opt/kelo/bin/kelo\"");
    EXPECT_EQ(CRegeditManager::DesktopExecValue("/a b/100%/$x\"`\\k"),
              "\"/a b/100%%/\\\\$x\\\\\"\\\\`\\\\\\\\k\"");
}
