#pragma once

#include "download/DownTaskRecord.h"

#include <QString>

#include <optional>

namespace kelo {

// The download row of a key when it exists with its file; nothing otherwise.
std::optional<DownTaskRecord> downloadRowWithFile(const QString &key);
// The finished file of a download key when it is on disk.
std::optional<QString> finishedDownloadFile(const QString &key);

} // namespace kelo
