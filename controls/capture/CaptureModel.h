#pragma once

#include "controls/capture/CaptureShapes.h"

#include <QImage>
#include <QList>
#include <QRect>

#include <optional>

namespace kelo::capture {

// The handles of the selection frame: corners and edge middles resize, the inside moves.
enum class Grip {
    None = -1,
    TopLeft = 0,
    Top = 1,
    TopRight = 2,
    Left = 3,
    Inside = 4,
    Right = 5,
    BottomLeft = 6,
    Bottom = 7,
    BottomRight = 8,
};

// The capture tool without widgets: a frozen picture of the desktop, the selection picked on it (by dragging
// or from the window under the cursor), its moving and resizing, the shapes drawn inside it, undo and the
// rendered result. Positions are logical pixels of the frozen picture, (0, 0) at its top-left corner.
//
// States: picking (no selection) → selected (press on a grip to adjust) → drawing (a tool chosen; grips
// no longer react).
class CaptureModel
{
public:
    static constexpr int kFrameInset = 2; // the frame's grips reach this far outside the selection
    static constexpr int kArrowInset = 2; // arrows stay this far inside the selection

    explicit CaptureModel(QImage frozen);
    // A screen of that size (logical pixels) whose picture comes later, through setFrozen().
    explicit CaptureModel(QSize screen);

    // The picture of a model made without one; the same size as the screen.
    void setFrozen(QImage frozen) { m_frozen = std::move(frozen); }

    const QImage &frozen() const { return m_frozen; }
    QRect screenRect() const { return m_screen; }

    // Windows that the cursor highlights while picking, topmost (and deepest) first.
    void setWindowRects(QList<QRect> topmostFirst) { m_windows = std::move(topmostFirst); }

    // Pointer input with the left button.
    void press(QPoint pos);
    void move(QPoint pos);
    void release(QPoint pos);

    bool hasSelection() const { return m_selected; }
    QRect selection() const { return m_selection; }
    // While picking: the window under the cursor or the rectangle being dragged; empty otherwise.
    QRect outline() const { return m_outline; }
    bool isPressed() const { return m_pressed; }
    // The grip a press took (None while picking or drawing).
    Grip activeGrip() const { return m_grip; }
    Grip gripAt(QPoint pos) const;
    // The little squares drawn on the frame (every grip but the inside).
    QList<QRect> gripSquares() const;

    void setTool(Tool tool);
    std::optional<Tool> tool() const { return m_tool; }
    bool isDrawing() const { return m_tool.has_value(); }
    void setPenWidth(int width) { m_penWidth = width; }
    int penWidth() const { return m_penWidth; }
    void setPenColor(const QColor &color) { m_penColor = color; }
    QColor penColor() const { return m_penColor; }

    const QList<Shape> &shapes() const { return m_shapes; }
    // The shape being drawn while the button is held.
    std::optional<Shape> preview() const { return m_preview; }
    // Removes the last shape; false when there was none.
    bool undo();

    // The selection with every shape drawn on it, in the frozen picture's device pixels; null without a
    // selection.
    QImage render() const;

private:
    void pressOnFrame(QPoint pos);
    void adjust(QPoint pos);
    void updatePreview(QPoint pos);
    QRect windowAt(QPoint pos) const;
    QRect edges() const;
    QPoint clampInto(QPoint pos, const QRect &area) const;

    QImage m_frozen;
    QRect m_screen;
    QList<QRect> m_windows;

    bool m_pressed = false;
    QPoint m_pressPos;
    bool m_selected = false;
    QRect m_selection;
    QRect m_outline;
    Grip m_grip = Grip::None;
    QRect m_selectionAtPress;

    std::optional<Tool> m_tool;
    int m_penWidth = 1;
    QColor m_penColor = QColor(0xfb, 0x38, 0x38);
    QList<Shape> m_shapes;
    std::optional<Shape> m_preview;
};

} // namespace kelo::capture
