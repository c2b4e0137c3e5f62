/*
 * Sets up the application's look from the compiled-in skin resource. install registers the
 * resource, maps the layouts' default face to installed CJK faces, sets the window icon, font and
 * style sheet, and hands the raw sheet to the palette code so that scheme changes can resolve it
 * again. defaultQFont and font build fonts from the one shared DefaultFont, while imagePath,
 * hasImage and pixmap turn layout picture names into paths under ":/skin/img/".
 * BackgroundPreparation fills Qt's font and picture-format lists on a pool thread.
 */
#include "platform/ui/Skin.h"

#include "platform/base/Log.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void initSkinResource()
{
    Q_INIT_RESOURCE(kelo_skin);
}

namespace kelo::ui::skin {

namespace {

// Installed faces that stand in for the layouts' "微软雅黑", best first.
const QStringList &cjkSubstitutes()
{
    static const QStringList faces
        = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
           QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
           QStringLiteral("Droid Sans Fallback")};
    return faces;
}

QString readStyleSheet()
{
    QFile file(QStringLiteral(":/skin/Default.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        KLOG_ERROR << "the style sheet is missing from the skin";
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

const DefaultFont &defaultFont()
{
    // A function-local static, built on the first call; every caller shares this one object.
    static const DefaultFont settings;
    return settings;
}

QFont defaultQFont()
{
    const DefaultFont &settings = defaultFont();
    QFont result(settings.face);
    result.setPixelSize(settings.size);
    result.setBold(settings.bold);
    result.setUnderline(settings.underline);
    result.setItalic(settings.italic);
    return result;
}

BackgroundPreparation::BackgroundPreparation()
{
    // The results are thrown away; the calls are made only so that Qt builds these lists here
    // rather than in the first window.
    m_pool.start([] {
        QFontDatabase::families();
        QImageReader::supportedImageFormats();
    });
}

BackgroundPreparation::~BackgroundPreparation()
{
    // Blocks until the preparation task has finished.
    m_pool.waitForDone();
}

void install(QApplication &app)
{
    initSkinResource();
    const QString face = defaultFont().face;
    // Qt tries these faces in order wherever the default face itself is not installed.
    QFont::insertSubstitutions(face, cjkSubstitutes());
    const QStringList families = QFontDatabase::families();
    const bool found = std::any_of(cjkSubstitutes().begin(), cjkSubstitutes().end(),
                                   [&](const QString &f) { return families.contains(f); });
    // Only a warning: Qt still falls back to some other font.
    if (!found)
        KLOG_WARN << "no CJK sans font is installed; Chinese text may not show";
    app.setWindowIcon(QIcon(imagePath(QStringLiteral("logo.png"))));
    app.setFont(defaultQFont());
    // The raw sheet, with its "@role" names, is kept so that applyScheme can resolve it again; the
    // application gets it resolved for the current scheme.
    detail::rememberDesktop(readStyleSheet());
    app.setStyleSheet(resolve(readStyleSheet()));
}

QFont font(int id)
{
    // Index 8 repeats 16 but is made bold below. Example: font(3) gives 13 px regular, font(8) 16
    // px bold, and font(9) or font(-1) the default size (12) regular.
    static constexpr int sizes[] = {10, 11, 12, 13, 14, 16, 18, 20, 16};
    const bool known = id >= 0 && id < int(std::size(sizes));
    QFont result(defaultFont().face);
    result.setPixelSize(known ? sizes[id] : defaultFont().size);
    result.setBold(id == 8);
    return result;
}

QString imagePath(const QString &name)
{
    QString relative = name;
    // Backslashes from the layouts become slashes: "session\\dev_pc.png" gives
    // ":/skin/img/session/dev_pc.png".
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QStringLiteral(":/skin/img/") + relative;
}

bool hasImage(const QString &name)
{
    // An empty name would otherwise test the picture directory itself.
    return !name.isEmpty() && QFile::exists(imagePath(name));
}

QPixmap pixmap(const QString &name, qreal devicePixelRatio)
{
    const QString path = imagePath(name);
    if (devicePixelRatio > 1.0 && path.endsWith(QLatin1String(".png"))) {
        QString doubled = path;
        doubled.insert(doubled.size() - 4, QLatin1String("@2x"));
        QPixmap large(doubled);
        if (!large.isNull()) {
            // With ratio 2 Qt draws the large picture at half its pixel size, the same logical
            // size as the 1x one.
            large.setDevicePixelRatio(2.0);
            return large;
        }
    }
    // The 1x picture; a null pixmap when the resource has no such file.
    return QPixmap(path);
}

} // namespace kelo::ui::skin
