#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <qwindowdefs.h>

#include <memory>

#include <xcb/xcb.h>

namespace kelo::capture {

// The desktop frozen on the X server itself: a copy of the root window kept in a server pixmap, and a shaded
// twin of that copy which a window takes as its background, so that the server paints the frozen picture the
// moment the window maps without a pixel travelling. The copy's pixels come to this process only when asked
// for (the magnifier, the selection, saving need them), after the window is up.
//
//   auto freeze = X11Freeze::take(QColor(0, 0, 0, 0x4f)); // null: use another way
//   freeze->showBehind(window->winId());
//   window->show();
//   freeze->requestPixels();   // the map goes first; the pixels follow
//   QImage frozen = freeze->pixels();
class X11Freeze
{
public:
    // Freezes the whole screen now, `shade` laid over the twin the way a painter's fillRect lays it. Null
    // where the platform is not X11, the server lacks RENDER, the screen's pixels are not 32-bit words in
    // this machine's byte order, or Qt's screens do not cover the X screen exactly from (0, 0).
    static std::unique_ptr<X11Freeze> take(const QColor &shade);
    ~X11Freeze();
    X11Freeze(const X11Freeze &) = delete;
    X11Freeze &operator=(const X11Freeze &) = delete;

    // Device pixels.
    QSize size() const { return m_size; }
    // Gives the native window the shaded twin as its background, to be painted by the server when it maps.
    void showBehind(WId window) const;
    // Sends the request for the copy's pixels without waiting for them.
    void requestPixels();
    // The copy's pixels, opaque RGB32 (waits for them when they have not come yet); null when the server did
    // not give them. The server's pixmaps are freed afterwards (a window keeps its background).
    QImage pixels();

private:
    struct Server;
    X11Freeze(std::unique_ptr<Server> server, QSize size);

    std::unique_ptr<Server> m_server;
    QSize m_size;
};

// Qt's connection to the X server; null on other platforms.
xcb_connection_t *x11Connection();

// The X screen, when its pixels are 32-bit words in this machine's byte order (depth 24); null otherwise.
const xcb_screen_t *x11ScreenOf32BitPixels(xcb_connection_t *c);

// A GetImage reply of `size` 32-bit pixels as an opaque RGB32 image that owns the reply (its padding byte
// made opaque in place, no copy); null, with the reply freed, when it is missing or its length does not
// match.
QImage imageOfReply(xcb_get_image_reply_t *reply, QSize size);

} // namespace kelo::capture
