#pragma once

#include <QString>

#include <cstdint>

namespace kelo {

// The texts and pictures of a downloads row.

// "%.2fMB" above 1 MB, "%.2fKB" above 1 KB, else "%dB" (so 1024 bytes are "1024B", 1536 are "1.50KB").
QString FormatSize(std::int64_t bytes);
// The file-type picture by the text after the last "." of the name (exact, case-sensitive), such as
// "Default_Ex_pdf.png"; "Default_Ex_default.png" for anything else.
QString FileTypeIcon(const QString &fileName);
// "1.5MB/s" style speed; empty for 0.
QString FormatSpeed(double bytesPerSecond);
// Time left as "剩余 mm:ss" (or "剩余 h:mm:ss"); empty when it cannot be told.
QString FormatTimeLeft(std::int64_t bytesLeft, double bytesPerSecond);

} // namespace kelo
