/*
 * Works out where the capture tool's overlays go, the magnifier next to the cursor and the two
 * bars next to the selection, and draws the magnifier's content. Every position is in logical
 * pixels and is kept on the screen through clampStart. Only magnifierImage reads pixels, and it
 * reads the frozen picture in device pixels.
 */
#include "controls/capture/CaptureLayout.h"

#include <QPainter>

#include <algorithm>

namespace kelo::capture {

namespace {

constexpr int kMagnifierGap = 20;
constexpr QSize kMagnifiedArea(40, 30);
constexpr QRect kMagnifierView(3, 3, 114, 84);
constexpr int kBarGap = 5;
constexpr int kBarSpacing = 2;

int clampStart(int start, int length, int limit)
{
    // Keeps a span of `length` within [0, limit). When the span is longer than the limit, it
    // starts at 0 and runs past the far end.
    return std::clamp(start, 0, std::max(0, limit - length));
}

} // namespace

QPoint magnifierPosition(QPoint cursor, QSize screen)
{
    QPoint pos = cursor + QPoint(kMagnifierGap, kMagnifierGap);
    // Flips to the other side of the cursor. For example, on a 1920-wide screen a cursor at x 1850
    // gives 1870 + 120 > 1920, so x becomes 1850 − 20 − 120 = 1710.
    if (pos.x() + kMagnifierSize.width() > screen.width())
        pos.setX(cursor.x() - kMagnifierGap - kMagnifierSize.width());
    if (pos.y() + kMagnifierSize.height() > screen.height())
        pos.setY(cursor.y() - kMagnifierGap - kMagnifierSize.height());
    return QPoint(clampStart(pos.x(), kMagnifierSize.width(), screen.width()),
                  clampStart(pos.y(), kMagnifierSize.height(), screen.height()));
}

QImage magnifierImage(const QImage &frozen, QPoint cursor)
{
    QImage image(kMagnifierSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QRect source(cursor - QPoint(kMagnifiedArea.width() / 2, kMagnifiedArea.height() / 2), kMagnifiedArea);
    const qreal ratio = frozen.devicePixelRatio();
    // The source rectangle is in logical coordinates. Multiplying by the picture's ratio picks out
    // the same area on a high-DPI grab.
    const QRectF sourcePixels(source.x() * ratio, source.y() * ratio, source.width() * ratio, source.height() * ratio);
    painter.drawImage(QRectF(kMagnifierView), frozen, sourcePixels);
    painter.setPen(QPen(QColor(76, 195, 255), 4));
    painter.drawLine(QPoint(kMagnifierSize.width() / 2, kMagnifierView.top()),
                     QPoint(kMagnifierSize.width() / 2, kMagnifierView.bottom()));
    painter.drawLine(QPoint(kMagnifierView.left(), kMagnifierSize.height() / 2),
                     QPoint(kMagnifierView.right(), kMagnifierSize.height() / 2));
    return image;
}

BarPlacement placeBars(const QRect &selection, QSize screen, QSize tools, QSize pens)
{
    const int selectionBottom = selection.y() + selection.height();
    const int x = std::max(0, selection.x() + selection.width() - tools.width());
    const int belowTools = selectionBottom + kBarGap;
    const int aboveTools = selection.y() - kBarGap - tools.height();
    // Below is chosen only when both bars fit there. For example, a selection (100,100,400,300) on
    // a 1080-high screen with 30-high bars needs 405 + 30 + 2 + 30 = 467 ≤ 1080.
    const bool fitsBelow = belowTools + tools.height() + kBarSpacing + pens.height() <= screen.height();
    BarPlacement placement;
    if (fitsBelow) {
        placement.tools = QRect(QPoint(x, belowTools), tools);
        placement.pens = QRect(QPoint(x, belowTools + tools.height() + kBarSpacing), pens);
    } else {
        const int toolsY = clampStart(aboveTools, tools.height(), screen.height());
        placement.tools = QRect(QPoint(x, toolsY), tools);
        placement.pens = QRect(QPoint(x, std::max(0, toolsY - kBarSpacing - pens.height())), pens);
    }
    // The horizontal clamp comes last, so it holds whichever side was chosen. The pen bar copies
    // the tool bar's left edge.
    placement.tools.moveLeft(clampStart(x, tools.width(), screen.width()));
    placement.pens.moveLeft(placement.tools.x());
    return placement;
}

} // namespace kelo::capture
