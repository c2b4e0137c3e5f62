/*
 * Writes capture pictures as PNG files, and names new files in a folder with a fresh UUID.
 */
#include "controls/capture/ImageFiles.h"

#include "platform/base/Log.h"

#include <QDir>
#include <QImage>
#include <QSaveFile>
#include <QUuid>

namespace kelo::capture {

bool savePng(const QImage &image, const QString &path)
{
    if (image.isNull() || path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        KLOG_WARN << "Cannot write the picture " << path.toStdString() << ": " << file.errorString().toStdString();
        return false;
    }
    // Set after the commit, since the target file exists only once the temporary file has replaced
    // it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

QString newPngPath(const QString &folder, const QString &prefix)
{
    return QDir(folder).filePath(prefix + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".png"));
}

} // namespace kelo::capture
