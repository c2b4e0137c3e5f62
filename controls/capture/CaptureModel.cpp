/*
 * Holds the state of one capture session and turns presses, moves and releases into a selection,
 * its moving and resizing, and drawn shapes. Before there is a selection, moves set an outline:
 * the dragged rectangle, or the window under the cursor. A release that spans both axes then fixes
 * the selection. After that, a press either takes a grip, with a snapshot of the selection for
 * adjust, or starts a preview shape that release appends to the shapes. render() paints the shapes
 * on a copy of the frozen picture and crops it in device pixels.
 */
#include "controls/capture/CaptureModel.h"

#include <QPainter>

#include <algorithm>
#include <array>

namespace kelo::capture {

namespace {

constexpr int kGripReach = 5; // a press this close to a grip's point takes the grip

// The rectangle between two points, with exclusive right and bottom edges.
QRect spanned(QPoint a, QPoint b)
{
    // For example, (10,10) and (5,20) give x 5, y 10, width 5, height 10. The larger point falls
    // just outside, so a shared coordinate gives an empty rectangle.
    const QPoint topLeft(std::min(a.x(), b.x()), std::min(a.y(), b.y()));
    const QPoint bottomRight(std::max(a.x(), b.x()), std::max(a.y(), b.y()));
    return QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
}

// The points of the nine grips, in Grip order.
std::array<QPoint, 9> gripPoints(const QRect &r)
{
    const int left = r.x();
    // Right and bottom are one past the last pixel, as in spanned, so the outer grips sit on the
    // exclusive edges.
    const int right = r.x() + r.width();
    const int top = r.y();
    const int bottom = r.y() + r.height();
    const int midX = left + r.width() / 2;
    const int midY = top + r.height() / 2;
    // Listed in reverse, the index pairs each grip with its opposite (0 with 8, 1 with 7, 3 with
    // 5), which adjust relies on.
    return {QPoint(left, top),    QPoint(midX, top),    QPoint(right, top),
            QPoint(left, midY),   QPoint(midX, midY),   QPoint(right, midY),
            QPoint(left, bottom), QPoint(midX, bottom), QPoint(right, bottom)};
}

bool movesX(Grip grip)
{
    return grip != Grip::Top && grip != Grip::Bottom;
}

bool movesY(Grip grip)
{
    return grip != Grip::Left && grip != Grip::Right;
}

QRect devicePixels(const QRect &logical, qreal ratio)
{
    return QRect(QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio)),
                 QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
}

} // namespace

CaptureModel::CaptureModel(QImage frozen)
    : m_frozen(std::move(frozen))
    , m_screen(QPoint(0, 0), m_frozen.deviceIndependentSize().toSize())
{
}

CaptureModel::CaptureModel(QSize screen)
    : m_screen(QPoint(0, 0), screen)
{
}

void CaptureModel::press(QPoint pos)
{
    m_pressed = true;
    // Clamping into edges() rather than the screen lets a press land on the exclusive edge, e.g. x
    // up to 1920 on a 1920-wide screen.
    m_pressPos = clampInto(pos, edges());
    if (m_selected)
        pressOnFrame(m_pressPos);
}

void CaptureModel::pressOnFrame(QPoint pos)
{
    if (isDrawing()) {
        m_grip = Grip::None;
        if (!m_selection.adjusted(-kFrameInset, -kFrameInset, kFrameInset, kFrameInset).contains(pos)) {
            m_pressed = false; // outside the frame nothing draws
            return;
        }
        updatePreview(pos);
        return;
    }
    m_grip = gripAt(pos);
    // adjust works from this snapshot and the press point, so each move is computed afresh from
    // the start instead of adding up small steps.
    m_selectionAtPress = m_selection;
}

void CaptureModel::move(QPoint pos)
{
    pos = clampInto(pos, edges());
    if (!m_selected) {
        // The outline is empty when no listed window is under the cursor.
        m_outline = m_pressed ? spanned(m_pressPos, pos) : windowAt(pos);
        return;
    }
    if (!m_pressed)
        return;
    if (isDrawing())
        updatePreview(pos);
    else if (m_grip != Grip::None)
        adjust(pos);
}

void CaptureModel::release(QPoint pos)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    pos = clampInto(pos, edges());
    if (!m_selected) {
        // A plain click, or a drag along one axis only, selects nothing.
        if (pos.x() != m_pressPos.x() && pos.y() != m_pressPos.y()) {
            m_selection = spanned(m_pressPos, pos);
            m_selected = true;
        }
        m_outline = {};
        return;
    }
    // A press that began outside the frame cleared m_pressed, so it ends at the early return above
    // and adds no shape.
    if (isDrawing() && m_preview) {
        updatePreview(pos);
        m_shapes.append(*m_preview);
        m_preview.reset();
    }
    m_grip = Grip::None;
}

void CaptureModel::adjust(QPoint pos)
{
    const QRect start = m_selectionAtPress;
    if (m_grip == Grip::Inside) {
        QRect moved = start.translated(pos - m_pressPos);
        // Moving keeps the size and stops at the screen's sides instead of shrinking the
        // selection.
        moved.moveLeft(std::clamp(moved.x(), 0, m_screen.width() - moved.width()));
        moved.moveTop(std::clamp(moved.y(), 0, m_screen.height() - moved.height()));
        m_selection = moved;
        return;
    }
    // The edges the grip does not hold stay fixed; the held ones follow the cursor, past the fixed ones too.
    const std::array<QPoint, 9> points = gripPoints(start);
    const QPoint opposite = points[8 - int(m_grip)];
    // For example, the Right grip on (100,100,200,100) dragged to x 50 fixes (100,100) and takes
    // (50,200) as the other corner. That gives (50,100,50,100): the selection flips past its old
    // left edge.
    const QPoint fixedCorner(movesX(m_grip) ? opposite.x() : start.x(), movesY(m_grip) ? opposite.y() : start.y());
    const QPoint otherCorner(movesX(m_grip) ? pos.x() : start.x() + start.width(),
                             movesY(m_grip) ? pos.y() : start.y() + start.height());
    QRect resized = spanned(fixedCorner, otherCorner);
    // Never narrower than a pixel, so that there is always something to render.
    resized.setWidth(std::max(resized.width(), 1));
    resized.setHeight(std::max(resized.height(), 1));
    m_selection = resized.intersected(m_screen);
}

void CaptureModel::updatePreview(QPoint pos)
{
    const QRect area = m_selection;
    const QRect arrowArea = area.adjusted(kArrowInset, kArrowInset, -kArrowInset, -kArrowInset);
    // Arrows stay inside the selection shrunk by kArrowInset. When that shrunk rectangle is empty,
    // as with a very small selection, the whole selection bounds them.
    const QRect &clampArea = (*m_tool == Tool::Arrow && !arrowArea.isEmpty()) ? arrowArea : area;
    const QPoint point = clampInto(pos, clampArea);
    if (!m_preview) {
        m_preview = Shape {*m_tool, {clampInto(m_pressPos, clampArea)}, m_penWidth, m_penColor};
        // Shapes other than the pen hold exactly two points, start and end, and the end follows
        // the cursor. The pen instead adds one point for each new position.
        if (*m_tool != Tool::Pen)
            m_preview->points.append(m_preview->points.first());
    }
    if (*m_tool == Tool::Pen) {
        if (m_preview->points.last() != point)
            m_preview->points.append(point);
    } else {
        m_preview->points.last() = point;
    }
}

Grip CaptureModel::gripAt(QPoint pos) const
{
    if (!m_selected)
        return Grip::None;
    const std::array<QPoint, 9> points = gripPoints(m_selection);
    for (int i = 0; i < 9; ++i) {
        if (i == int(Grip::Inside))
            continue;
        const QPoint d = pos - points[i];
        // A grip takes any press in the 11 × 11 square around its point. Grips are tested before
        // the edge band and the inside.
        if (std::abs(d.x()) <= kGripReach && std::abs(d.y()) <= kGripReach)
            return Grip(i);
    }
    // The edges between the grips resize too.
    const QRect frame = m_selection.adjusted(-kFrameInset, -kFrameInset, kFrameInset, kFrameInset);
    const QRect inside = m_selection.adjusted(kFrameInset, kFrameInset, -kFrameInset, -kFrameInset);
    if (inside.contains(pos))
        return Grip::Inside;
    if (!frame.contains(pos))
        return Grip::None;
    // Within the band, the left and right strips take in the corner areas outside the grip
    // squares. Only the columns between them become Top or Bottom.
    if (pos.x() < inside.x())
        return Grip::Left;
    if (pos.x() >= inside.x() + inside.width())
        return Grip::Right;
    return pos.y() < inside.y() ? Grip::Top : Grip::Bottom;
}

QList<QRect> CaptureModel::gripSquares() const
{
    QList<QRect> squares;
    if (!m_selected)
        return squares;
    // The squares are centred one pixel outside the selection. Corners are 5 × 5, Left and Right 5
    // × 4, and Top and Bottom 4 × 5, each shifted back by half its size.
    const QRect frame = m_selection.adjusted(-1, -1, 1, 1);
    const std::array<QPoint, 9> points = gripPoints(frame);
    for (int i = 0; i < 9; ++i) {
        if (i == int(Grip::Inside))
            continue;
        const Grip grip = Grip(i);
        const bool corner = movesX(grip) && movesY(grip);
        const QSize size = corner ? QSize(5, 5) : (movesX(grip) ? QSize(5, 4) : QSize(4, 5));
        squares.append(QRect(points[i] - QPoint(size.width() / 2, size.height() / 2), size));
    }
    return squares;
}

void CaptureModel::setTool(Tool tool)
{
    // A tool can only be picked once a selection exists.
    if (!m_selected)
        return;
    m_tool = tool;
}

bool CaptureModel::undo()
{
    if (m_shapes.isEmpty())
        return false;
    m_shapes.removeLast();
    return true;
}

QImage CaptureModel::render() const
{
    if (!m_selected)
        return {};
    // Shapes are painted on a fresh copy each time, so the frozen picture stays unmarked for later
    // renders.
    QImage canvas = m_frozen.copy();
    {
        QPainter painter(&canvas);
        for (const Shape &shape : m_shapes)
            paintShape(painter, shape);
    }
    QImage result = canvas.copy(devicePixels(m_selection, canvas.devicePixelRatio()));
    // The crop was already taken in device pixels, so the result is marked as ratio 1.
    result.setDevicePixelRatio(1.0);
    return result;
}

QRect CaptureModel::windowAt(QPoint pos) const
{
    // The first listed window that contains the point wins, clipped to the screen.
    for (const QRect &window : m_windows) {
        if (window.contains(pos))
            return window.intersected(m_screen);
    }
    return {};
}

// The screen with its right and bottom edges, where a selection may end.
QRect CaptureModel::edges() const
{
    return m_screen.adjusted(0, 0, 1, 1);
}

QPoint CaptureModel::clampInto(QPoint pos, const QRect &area) const
{
    // The upper bound is the last pixel before the exclusive edge. An empty area collapses to its
    // top-left corner.
    return QPoint(std::clamp(pos.x(), area.x(), area.x() + std::max(area.width() - 1, 0)),
                  std::clamp(pos.y(), area.y(), area.y() + std::max(area.height() - 1, 0)));
}

} // namespace kelo::capture
