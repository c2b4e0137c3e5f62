/*
 * Decides when the main window docks to the top screen edge, hides above it and comes back. The
 * window feeds it drag and pointer events and runs the slide ticks.
 */
#include "main/TopDock.h"

namespace kelo {

std::optional<int> TopDock::dragEnded(int top)
{
    if (!m_dragging)
        return std::nullopt;
    m_dragging = false;
    m_dockEnabled = true;
    if (top <= 0)
        return 0;
    return std::nullopt;
}

TopDock::Slide TopDock::pointerLeft(int top) const
{
    return m_shown && m_dockEnabled && top <= 0 ? Slide::Up : Slide::None;
}

TopDock::Slide TopDock::pointerEntered(int top)
{
    if (m_shown || m_showing)
        return Slide::None;
    m_showing = true;
    return top < 0 ? Slide::Down : Slide::None;
}

TopDock::Step TopDock::slideUpStep(int top, int height)
{
    // Example: a height of 600 gives hidden = -598. From a top of -500 the next value, -600,
    // passes it, so the step stops at -598 and finishes.
    const int hidden = -(height - 2);
    const int next = top - kStep;
    if (next > hidden)
        return {next, false};
    return {hidden, true};
}

TopDock::Step TopDock::slideDownStep(int top)
{
    const int next = top + kStep;
    if (next < 0)
        return {next, false};
    return {0, true};
}

void TopDock::slideDownFinished()
{
    m_shown = true;
    m_dockEnabled = true;
    m_showing = false;
}

} // namespace kelo
