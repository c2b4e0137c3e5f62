#pragma once

#include <QPixmap>
#include <QString>

namespace kelo::controls {

// A picture as the controls name it: a path of an existing local file (a downloaded avatar, a sticker) or,
// otherwise, a picture name of the skin. Null when neither exists.
QPixmap loadPicture(const QString &nameOrPath, qreal devicePixelRatio);

// Only the local file (EXIF orientation applied); null when the path is empty, missing or not a picture.
QImage loadLocalImage(const QString &path);

} // namespace kelo::controls
