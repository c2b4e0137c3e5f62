#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where the capture tool places its magnifier and its two bars, and what the magnifier shows.
namespace kelo::capture {

inline constexpr QSize kMagnifierSize(120, 90);

// The magnifier's top-left corner: below and right of the cursor, or left of / above it where it would
// leave the screen.
QPoint magnifierPosition(QPoint cursor, QSize screen);

// The 40 × 30 pixels around the cursor, enlarged three times on white, with a cross through the middle.
QImage magnifierImage(const QImage &frozen, QPoint cursor);

struct BarPlacement
{
    QRect tools; // the tool bar
    QRect pens;  // the line and colour bar
};

// The tool bar right-aligned with the selection, 5 pixels below it (above it when it would pass the screen's
// bottom); the line and colour bar 2 pixels beyond the tool bar, on the same side.
BarPlacement placeBars(const QRect &selection, QSize screen, QSize tools, QSize pens);

} // namespace kelo::capture
