#pragma once

#include <QImage>
#include <QList>
#include <QRect>

namespace kelo::capture {

// A frozen picture of the whole desktop: every screen drawn at its place in the virtual screen (logical
// pixels; the origin may be negative when a screen sits left of or above the primary one).
struct DesktopPicture
{
    QImage image;     // device pixels, with the largest screen's pixel ratio
    QRect geometry;   // the virtual screen the image covers
};

// One screen's picture and its place in the virtual screen (logical pixels).
struct ScreenShot
{
    QRect geometry;
    QImage picture; // null when the platform gave none
};

// The screens' pictures drawn at their places, at the largest pixel ratio; a null image when none has a
// picture.
DesktopPicture composeDesktop(const QList<ScreenShot> &screens);

// A picture of the whole virtual screen taken elsewhere (the desktop portal) placed over the screens'
// geometry, its pixel ratio taken from its width.
DesktopPicture desktopFromPicture(QImage whole);

// Grabs every screen now; a null image where the platform gives no picture (Wayland without a portal).
DesktopPicture grabDesktop();

// The windows on the desktop, topmost and deepest first, in virtual-screen coordinates; empty where the
// platform cannot list them (only X11 can).
QList<QRect> desktopWindows();

} // namespace kelo::capture
