// Renders the application's SVG icon into the PNG sizes of the hicolor theme (build step of the package):
//   kelo-icon-render ICON.svg OUTDIR SIZE... -> OUTDIR/<size>x<size>/apps/<name>.png
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

bool render(QSvgRenderer &svg, int size, const QString &file)
{
    // A premultiplied ARGB image filled with transparent keeps the areas the SVG leaves empty
    // transparent in the PNG.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without a target rectangle the SVG is drawn over the painter's whole device, so each size is
    // drawn filling the image.
    svg.render(&painter);
    // The painter is ended before the image is saved. The output folder is created first because
    // each size has its own subfolder.
    painter.end();
    return QDir().mkpath(QFileInfo(file).absolutePath()) && image.save(file, "PNG");
}

} // namespace

int main(int argc, char *argv[])
{
    // The offscreen platform lets the tool run without a display. It is set before QGuiApplication
    // is created so that it takes effect.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: kelo-icon-render ICON.svg OUTDIR SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(args[0]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "not a valid SVG: %s\n", qPrintable(args[0]));
        return 1;
    }
    const QString name = QFileInfo(args[0]).completeBaseName();
    for (const QString &sizeText : args.mid(2)) {
        // Text that is not a number converts to 0 and fails the size check, so the run stops with
        // exit code 1. For example, "48" with OUTDIR "out" writes out/48x48/apps/<name>.png.
        const int size = sizeText.toInt();
        const QString file = QStringLiteral("%1/%2x%2/apps/%3.png").arg(args[1]).arg(size).arg(name);
        if (size <= 0 || !render(svg, size, file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
