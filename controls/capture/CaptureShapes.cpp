#include "controls/capture/CaptureShapes.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

namespace kelo::capture {

namespace {

// The head's sides leave the tip at the line's angle plus and minus this many radians: 10 radians is about
// 33 degrees either side of the backward direction.
constexpr double kArrowSpread = 10.0;
constexpr double kHeadLength = 15.0;
constexpr double kShaftWidthAt = 10.0;

QPoint offset(QPoint origin, double length, double angle)
{
    // Rounded toward zero, like the integer points of every shape.
    return origin + QPoint(int(length * std::cos(angle)), int(length * std::sin(angle)));
}

QRectF throughCentres(QPoint a, QPoint b)
{
    return QRectF(QPointF(a) + QPointF(0.5, 0.5), QPointF(b) + QPointF(0.5, 0.5)).normalized();
}

} // namespace

ArrowPolygons arrowPolygons(QPoint from, QPoint to)
{
    const double angle = std::atan2(double(to.y() - from.y()), double(to.x() - from.x()));
    ArrowPolygons arrow;
    arrow.head << to << offset(to, kHeadLength, angle + kArrowSpread) << offset(to, kHeadLength, angle - kArrowSpread);
    arrow.shaft << from << offset(to, kShaftWidthAt, angle + kArrowSpread)
                << offset(to, kShaftWidthAt, angle - kArrowSpread);
    return arrow;
}

void paintShape(QPainter &painter, const Shape &shape)
{
    if (shape.points.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(shape.color, shape.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QPoint first = shape.points.first();
    const QPoint last = shape.points.last();
    switch (shape.tool) {
    case Tool::Rectangle: {
        // Filled as a frame, so that the corners are as square and full as the sides.
        const QRectF middle = throughCentres(first, last);
        const qreal half = shape.width / 2.0;
        QPainterPath frame;
        frame.setFillRule(Qt::OddEvenFill);
        frame.addRect(middle.adjusted(-half, -half, half, half));
        if (middle.width() > shape.width && middle.height() > shape.width)
            frame.addRect(middle.adjusted(half, half, -half, -half));
        painter.fillPath(frame, shape.color);
        break;
    }
    case Tool::Ellipse:
        painter.drawEllipse(throughCentres(first, last));
        break;
    case Tool::Arrow: {
        const ArrowPolygons arrow = arrowPolygons(first, last);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shape.color);
        painter.drawPolygon(arrow.shaft);
        painter.drawPolygon(arrow.head);
        break;
    }
    case Tool::Pen: {
        QPolygonF line;
        for (const QPoint &p : shape.points)
            line << QPointF(p) + QPointF(0.5, 0.5);
        if (line.size() == 1)
            painter.drawPoint(line.first());
        else
            painter.drawPolyline(line);
        break;
    }
    }
    painter.restore();
}

} // namespace kelo::capture
