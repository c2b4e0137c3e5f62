#pragma once

#include <QString>

class QImage;

namespace kelo::capture {

// Writes the picture as a PNG file that only its user may read, through a temporary file that replaces the
// target at once. False (and no file) when it cannot be written.
bool savePng(const QImage &image, const QString &path);

// "<folder>/<prefix><new uuid>.png".
QString newPngPath(const QString &folder, const QString &prefix = {});

} // namespace kelo::capture
