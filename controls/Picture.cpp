/*
 * Resolves picture names for the controls: a real local file first, otherwise a skin picture.
 */
#include "controls/Picture.h"

#include "platform/ui/Skin.h"

#include <QFileInfo>
#include <QImageReader>

namespace kelo::controls {

QImage loadLocalImage(const QString &path)
{
    // Paths starting with ':' are left to the skin, like any name that is not an existing file.
    if (path.isEmpty() || path.startsWith(QLatin1Char(':')) || !QFileInfo(path).isFile())
        return {};
    QImageReader reader(path);
    // Applies EXIF orientation, so rotated photos show upright.
    reader.setAutoTransform(true);
    return reader.read();
}

QPixmap loadPicture(const QString &nameOrPath, qreal devicePixelRatio)
{
    const QImage local = loadLocalImage(nameOrPath);
    if (!local.isNull())
        return QPixmap::fromImage(local);
    return ui::skin::pixmap(nameOrPath, devicePixelRatio);
}

} // namespace kelo::controls
