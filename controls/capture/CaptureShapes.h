#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPolygon>

class QPainter;

namespace kelo::capture {

// The drawing tools of the capture tool, numbered as the tool bar orders them.
enum class Tool { Rectangle = 0, Ellipse = 1, Arrow = 2, Pen = 3 };

// One drawn shape: two corners for a rectangle or an ellipse, start and end for an arrow, every point of a
// free-hand line.
struct Shape
{
    Tool tool = Tool::Rectangle;
    QList<QPoint> points;
    int width = 1;
    QColor color;
};

// The two filled triangles of an arrow from `from` to `to`: the head (at `to`) and the shaft.
struct ArrowPolygons
{
    QPolygon head;
    QPolygon shaft;
};
ArrowPolygons arrowPolygons(QPoint from, QPoint to);

// Draws a shape (anti-aliased) in the painter's coordinates. Outlines go through the pixel centres, so a
// 1-pixel rectangle covers exactly the pixels of its corners' rows and columns.
void paintShape(QPainter &painter, const Shape &shape);

} // namespace kelo::capture
