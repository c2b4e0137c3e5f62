#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace kelo::chat {

// The emoticon catalogue (":/chat/face/emoji.xml": Catalog elements with a Title, holding Emoticon elements
// with ID, Tag and File; the picture is the skin's "<Title>/<File>") and the sticker sets (the skin's
// "sticker/<set>/<name>.png"), all pictures of our own drawn in the skin's style.
class Emoticons
{
public:
    struct Emoticon
    {
        QString id;
        QString tag; // "[微笑]", brackets included
        QString file;
        QString picture; // resource path
    };
    struct StickerSet
    {
        QString name;
        QStringList stickers; // names without extension
    };

    // The process's catalogue, loaded on first use.
    static const std::vector<Emoticon> &catalogue();
    // Reads a catalogue file; pictures under `pictureRoot` + Title + "/" + File.
    static std::vector<Emoticon> load(const QString &file, const QString &pictureRoot);
    // The picture of a tag when the catalogue has it and the picture exists, else empty.
    static QString pictureOf(const QString &tag);
    // The sticker's picture when it exists, else empty.
    static QString stickerPicture(const QString &catalog, const QString &chartlet);
    static std::vector<StickerSet> stickerSets();
};

} // namespace kelo::chat
