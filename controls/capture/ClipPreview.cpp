/*
 * Works out how the preview before sending shows a picture file: its upright size fitted into the
 * preview box, and whether the file itself or a smaller PNG copy is displayed. Only pictures
 * larger than the box get a copy. If the copy cannot be made, the original is shown at the fitted
 * size.
 */
#include "controls/capture/ClipPreview.h"

#include "controls/capture/ImageFiles.h"
#include "platform/base/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace kelo::capture {

ClipPreview prepareClipPreview(const QString &path, const QString &thumbFolder)
{
    ClipPreview preview;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return preview;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!reader.canRead() || !stored.isValid()) {
        KLOG_WARN << "Image wrong: " << path;
        return preview;
    }
    // A 90-degree turn swaps the sides: a 4000x3000 picture stored sideways is 3000x4000 upright,
    // which fits the 350x320 box as 240x320.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize upright = turned ? stored.transposed() : stored;
    preview.scaled = upright.width() > kClipPreviewBox.width() || upright.height() > kClipPreviewBox.height();
    preview.size = preview.scaled ? upright.scaled(kClipPreviewBox, Qt::KeepAspectRatio) : upright;
    if (!preview.scaled) {
        preview.shownFile = path;
        return preview;
    }
    // Decoded at the small size where the format can (JPEG), then turned upright.
    reader.setScaledSize(turned ? preview.size.transposed() : preview.size);
    const QImage thumb = reader.read();
    const QString thumbPath = newPngPath(thumbFolder, QStringLiteral("thumb_"));
    if (thumb.isNull() || !QDir().mkpath(thumbFolder) || !savePng(thumb, thumbPath)) {
        KLOG_WARN << "No thumbnail for " << path << ": " << reader.errorString();
        preview.shownFile = path;
        return preview;
    }
    preview.shownFile = thumbPath;
    return preview;
}

} // namespace kelo::capture
