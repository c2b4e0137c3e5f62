/*
 * Reads the emoticon catalogue from a Qt resource once, and answers picture lookups for emoticon
 * tags and sticker names against the skin's picture folder. load streams the XML and remembers the
 * latest Catalog title, so each following Emoticon's picture path is built under it. catalogue
 * keeps the result of the first call in a function-local static. Sticker pictures and sticker sets
 * are read from the folder on every call, without caching.
 */
#include "chat/Emoticons.h"

#include "platform/base/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

// The catalogue is a resource of this static library: registered by hand, as the linker keeps no initialiser
// (outside any namespace, as the macro declares the resource's function).
static void initChatResource() { Q_INIT_RESOURCE(chat); }

namespace kelo::chat {

namespace {

const QString kPictures = QStringLiteral(":/skin/img/");

} // namespace

std::vector<Emoticons::Emoticon> Emoticons::load(const QString &file, const QString &pictureRoot)
{
    std::vector<Emoticon> out;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        KLOG_WARN << "no emoticon catalogue:[" << file.toStdString() << "]";
        return out;
    }
    QXmlStreamReader xml(&in);
    QString title;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == QLatin1String("Catalog")) {
            // Each Catalog's title applies to the Emoticons that follow it; an Emoticon before any
            // Catalog gets an empty title, giving a path of root + "/" + file.
            title = attributes.value(QLatin1String("Title")).toString();
        } else if (xml.name() == QLatin1String("Emoticon")) {
            const QString picture = attributes.value(QLatin1String("File")).toString();
            out.push_back({attributes.value(QLatin1String("ID")).toString(),
                           attributes.value(QLatin1String("Tag")).toString(), picture,
                           pictureRoot + title + QLatin1Char('/') + picture});
        }
    }
    // A broken file still returns the emoticons read before the error.
    if (xml.hasError())
        KLOG_WARN << "emoticon catalogue unreadable:[" << xml.errorString().toStdString() << "]";
    return out;
}

static std::vector<Emoticons::Emoticon> loadCatalogue()
{
    // The resource must be registered before the catalogue file can be opened.
    initChatResource();
    return Emoticons::load(QStringLiteral(":/chat/face/emoji.xml"), kPictures);
}

const std::vector<Emoticons::Emoticon> &Emoticons::catalogue()
{
    // Loaded once, so a missing or unreadable catalogue stays empty for the rest of the process.
    static const std::vector<Emoticon> catalogue = loadCatalogue();
    return catalogue;
}

QString Emoticons::pictureOf(const QString &tag)
{
    for (const Emoticon &e : catalogue()) {
        // The first entry with the tag decides, even when its picture is missing.
        if (e.tag == tag)
            return QFileInfo::exists(e.picture) ? e.picture : QString();
    }
    return {};
}

QString Emoticons::stickerPicture(const QString &catalog, const QString &chartlet)
{
    const QString path = kPictures + QStringLiteral("sticker/") + catalog + QLatin1Char('/') + chartlet
        + QStringLiteral(".png");
    return QFileInfo(path).isFile() ? path : QString();
}

std::vector<Emoticons::StickerSet> Emoticons::stickerSets()
{
    std::vector<StickerSet> out;
    const QDir root(kPictures + QStringLiteral("sticker"));
    for (const QString &set : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        StickerSet entry {set, {}};
        for (const QFileInfo &file : QDir(root.filePath(set)).entryInfoList(QDir::Files)) {
            // Dot files and "@2x" variants are skipped, so each sticker is listed once by its base
            // name; a set with no files still appears, with an empty list.
            if (!file.fileName().startsWith(QLatin1Char('.')) && !file.completeBaseName().endsWith(QLatin1String("@2x")))
                entry.stickers << file.completeBaseName();
        }
        out.push_back(entry);
    }
    return out;
}

} // namespace kelo::chat
