#pragma once

#include <QSize>
#include <QString>

namespace kelo::capture {

inline constexpr QSize kClipPreviewBox(350, 320);

// What the picture preview before sending shows.
struct ClipPreview
{
    QString shownFile; // the picture itself, or a scaled copy of it; empty when it cannot be read
    QSize size;        // upright (EXIF orientation applied) and fitted into kClipPreviewBox
    bool scaled = false;
};

// Reads the picture's size (upright); a picture larger than the box gets a scaled PNG copy
// "thumb_<uuid>.png" in `thumbFolder` (created when missing), which the preview shows instead.
ClipPreview prepareClipPreview(const QString &path, const QString &thumbFolder);

} // namespace kelo::capture
