#pragma once

#include <optional>

namespace kelo {

// The main window tucks itself above the top edge of the screen: dropped at or beyond the edge it docks at
// y = 0; when the pointer leaves it slides up until 2 pixels remain visible; when the pointer comes back it
// slides down again. This class decides; the window moves itself and runs the 50 ms slide timer.
class TopDock
{
public:
    static constexpr int kStep = 100;
    static constexpr int kTickMs = 50;

    enum class Slide { None, Up, Down };

    struct Step
    {
        int top;
        bool finished;
    };

    // A drag of the caption started / the drag ended with the window's top at `top`.
    void dragStarted() { m_dragging = true; }
    // The new top when the window docks at the edge, or nothing.
    std::optional<int> dragEnded(int top);

    // The pointer left the window (and is outside it) / moved over it.
    Slide pointerLeft(int top) const;
    Slide pointerEntered(int top);
    // Shown from the tray.
    Slide shownFromTray(int top) const { return top < 0 ? Slide::Down : Slide::None; }

    // One tick of a running slide from `top` (up: until 2 pixels of a window `height` tall remain).
    static Step slideUpStep(int top, int height);
    static Step slideDownStep(int top);

    // The slide ended.
    void slideUpFinished() { m_shown = false; }
    void slideDownFinished();

    bool shown() const { return m_shown; }
    bool showing() const { return m_showing; }

private:
    bool m_dragging = false;
    bool m_dockEnabled = true;
    bool m_shown = true;
    bool m_showing = false;
};

} // namespace kelo
