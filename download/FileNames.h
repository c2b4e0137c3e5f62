#pragma once

#include <QString>

#include <string>

namespace kelo {

// Local file names of download tasks.
QString CleanFileName(const QString &name); // drops / \ * | ' > < " tab, line feed, carriage return, NUL
std::string RemoveSpaces(const std::string &name); // drops every space
QString MakeUniqueFileName(const QString &folder, const QString &name, int n); // report.pdf, report(1).pdf, …

// Cuts a name to at most maxBytes of UTF-8, keeping the extension, a trailing "(n)" and a trailing
// "--课件" / "--回放" / "--资料" before it; the cut falls between whole characters.
QString FitFileName(const QString &name, int maxBytes = 255);

// A name that can name a file in a folder: not empty, not "." or "..", no "/" or "\".
bool IsUsableFileName(const QString &name);

// Claims a free name in the folder by creating it empty and exclusively (report.pdf, report(1).pdf, …).
// With a claim suffix, the file created is name + suffix, and the name itself must not exist either; the
// name is cut so that name + suffix still fits. Returns the name, or empty when none could be created.
QString ReserveUniqueFileName(const QString &folder, const QString &name, const QString &claimSuffix = {});

// Where a download's bytes are kept until the file is complete: the final path with ".part" added.
QString PartFilePath(const QString &finalPath);
inline constexpr QLatin1StringView kPartSuffix {".part"};

// Today's local date as the task rows keep it: year-month-day without leading zeros.
std::string TodayText();

} // namespace kelo
