#include "controls/capture/DesktopGrab.h"

#include "platform/base/Log.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace kelo::capture {

DesktopPicture composeDesktop(const QList<ScreenShot> &screens)
{
    DesktopPicture desktop;
    qreal ratio = 1.0;
    bool any = false;
    for (const ScreenShot &screen : screens) {
        desktop.geometry |= screen.geometry;
        if (!screen.picture.isNull()) {
            any = true;
            ratio = std::max(ratio, qreal(screen.picture.width()) / std::max(1, screen.geometry.width()));
        }
    }
    if (!any || desktop.geometry.isEmpty())
        return desktop;
    if (screens.size() == 1) { // one screen: its picture as it is
        desktop.image = screens.first().picture;
        desktop.image.setDevicePixelRatio(ratio);
        return desktop;
    }
    QImage image((QSizeF(desktop.geometry.size()) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const ScreenShot &screen : screens) {
        if (!screen.picture.isNull())
            painter.drawImage(QRect(screen.geometry.topLeft() - desktop.geometry.topLeft(), screen.geometry.size()),
                              screen.picture);
    }
    painter.end();
    desktop.image = std::move(image);
    return desktop;
}

DesktopPicture desktopFromPicture(QImage whole)
{
    DesktopPicture desktop;
    for (QScreen *screen : QGuiApplication::screens())
        desktop.geometry |= screen->geometry();
    if (desktop.geometry.isEmpty() || whole.isNull())
        return desktop;
    whole.setDevicePixelRatio(std::max(1.0, qreal(whole.width()) / desktop.geometry.width()));
    desktop.image = std::move(whole);
    return desktop;
}

namespace {

xcb_connection_t *x11Connection()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The whole X11 screen in one request, its reply becoming the picture's pixels: no copy on the server, no
// conversion here (a full-screen picture is large, and every fresh copy of it costs). A null image where the
// server is not X11 or does not answer with 32-bit pixels in this machine's byte order.
QImage grabX11Root()
{
    xcb_connection_t *c = x11Connection();
    if (!c)
        return {};
    const xcb_setup_t *setup = xcb_get_setup(c);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if (!screen || screen->root_depth != 24 || (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian)
        return {};
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, width, height, ~0u), nullptr);
    if (!reply)
        return {};
    if (xcb_get_image_data_length(reply) != width * height * 4) {
        std::free(reply);
        return {};
    }
    auto *pixels = reinterpret_cast<quint32 *>(xcb_get_image_data(reply));
    for (qsizetype i = 0, n = qsizetype(width) * height; i < n; ++i)
        pixels[i] |= 0xff000000; // the padding byte is undefined; the format wants it opaque
    return QImage(reinterpret_cast<uchar *>(pixels), width, height, width * 4, QImage::Format_RGB32,
                  [](void *data) { std::free(data); }, reply);
}

} // namespace

DesktopPicture grabDesktop()
{
    QRect screens;
    for (QScreen *screen : QGuiApplication::screens())
        screens |= screen->geometry();
    QImage root = grabX11Root();
    if (!root.isNull() && root.size() == screens.size() * qApp->devicePixelRatio() && screens.topLeft().isNull())
        return desktopFromPicture(std::move(root));
    QList<ScreenShot> shots;
    for (QScreen *screen : QGuiApplication::screens()) {
        QImage picture = screen->grabWindow(0).toImage();
        if (picture.isNull())
            KLOG_WARN << "The screen " << screen->name() << " gave no picture";
        shots.append({screen->geometry(), std::move(picture)});
    }
    return composeDesktop(shots);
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
    xcb_connection_t *c = x11Connection();
    if (!c)
        return windows;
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
