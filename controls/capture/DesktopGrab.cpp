#include "controls/capture/DesktopGrab.h"

#include "platform/base/Log.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kelo::capture {

DesktopPicture grabDesktop()
{
    DesktopPicture picture;
    const QList<QScreen *> screens = QGuiApplication::screens();
    qreal ratio = 1.0;
    for (const QScreen *screen : screens) {
        picture.geometry |= screen->geometry();
        ratio = std::max(ratio, screen->devicePixelRatio());
    }
    if (picture.geometry.isEmpty())
        return picture;
    QImage image((QSizeF(picture.geometry.size()) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    QPainter painter(&image);
    bool grabbed = false;
    for (QScreen *screen : screens) {
        const QPixmap shot = screen->grabWindow(0);
        if (shot.isNull()) {
            KLOG_WARN << "The screen " << screen->name().toStdString() << " gave no picture";
            continue;
        }
        grabbed = true;
        painter.drawPixmap(QRect(screen->geometry().topLeft() - picture.geometry.topLeft(), screen->geometry().size()),
                           shot);
    }
    painter.end();
    if (grabbed)
        picture.image = std::move(image);
    return picture;
}

namespace {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

constexpr int kMaxDepth = 4; // deep enough for a frame, its client and the client's panes

// Appends the viewable children of `parent` (clipped to `clip`), each after its own children, topmost first.
void appendChildren(xcb_connection_t *c, xcb_window_t root, xcb_window_t parent, const QRect &clip, int depth,
                    QList<QRect> &out)
{
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    if (!tree)
        return;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = count - 1; i >= 0; --i) { // the reply lists the bottom window first
        const xcb_window_t window = children[i];
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
        if (!geometry || !origin)
            continue;
        const QRect rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height).intersected(clip);
        if (rect.isEmpty())
            continue;
        if (depth < kMaxDepth)
            appendChildren(c, root, window, rect, depth + 1, out);
        out.append(rect);
    }
}

} // namespace

QList<QRect> desktopWindows()
{
    QList<QRect> windows;
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return windows;
    xcb_connection_t *c = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return windows;
    const QRect rootRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    appendChildren(c, screen->root, screen->root, rootRect, 0, windows);
    // X11 counts device pixels; the capture tool works in logical ones.
    const qreal ratio = qApp->devicePixelRatio();
    if (ratio != 1.0) {
        for (QRect &r : windows)
            r = QRect((QPointF(r.topLeft()) / ratio).toPoint(), (QSizeF(r.size()) / ratio).toSize());
    }
    return windows;
}

} // namespace kelo::capture
