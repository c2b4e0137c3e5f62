// Renders the skin's SVG pictures to PNG files at 1x ("name.png") and 2x ("name@2x.png"), so that every
// picture reference by its ".png" name finds a crisp file on normal and HiDPI screens.
//
// Usage: kelo_skin_render <svg folder> <output folder> <relative svg path>...

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

bool renderOne(const QString &source, const QString &target, qreal scale)
{
    QSvgRenderer renderer(source);
    if (!renderer.isValid() || renderer.defaultSize().isEmpty()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(source));
        return false;
    }
    QImage image(renderer.defaultSize() * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                           | QPainter::TextAntialiasing);
    renderer.render(&painter);
    painter.end();
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!image.save(target, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // fonts for the pictures that carry a few letters
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: kelo_skin_render <svg folder> <output folder> <svg>...\n");
        return 2;
    }
    const QDir sources(args.at(1));
    const QDir output(args.at(2));
    bool ok = true;
    for (qsizetype i = 3; i < args.size(); ++i) {
        const QString relative = args.at(i);
        const QString base = relative.chopped(4); // ".svg"
        ok = renderOne(sources.filePath(relative), output.filePath(base + ".png"), 1.0) && ok;
        ok = renderOne(sources.filePath(relative), output.filePath(base + "@2x.png"), 2.0) && ok;
    }
    return ok ? 0 : 1;
}
