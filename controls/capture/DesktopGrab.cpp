#include "controls/capture/DesktopGrab.h"

#include "controls/capture/X11Freeze.h"
#include "platform/base/Log.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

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

// The whole X11 screen in one request, its reply becoming the picture's pixels: no copy on the server, no
// conversion here (a full-screen picture is large, and every fresh copy of it costs). A null image where the
// server is not X11 or does not answer with 32-bit pixels in this machine's byte order.
QImage grabX11Root()
{
    xcb_connection_t *c = x11Connection();
    const xcb_screen_t *screen = c ? x11ScreenOf32BitPixels(c) : nullptr;
    if (!screen)
        return {};
    const QSize size(screen->width_in_pixels, screen->height_in_pixels);
    return imageOfReply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          uint16_t(size.width()), uint16_t(size.height()), ~0u),
                            nullptr),
        size);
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

// A viewable window (clipped to its parent) and the viewable windows inside it, topmost first.
struct WindowNode
{
    xcb_window_t id = 0;
    QRect rect;
    QList<WindowNode> children;
};

// What was asked about one child window.
struct ChildQuery
{
    WindowNode *parent;
    xcb_window_t id;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
};

// Fills in the children of every window of one level of the tree. The server is asked about all of them at
// once, the trees first and then every child's state and place, so that a level costs two round trips however
// many windows it has.
void addChildren(xcb_connection_t *c, xcb_window_t root, const QList<WindowNode *> &level)
{
    std::vector<xcb_query_tree_cookie_t> trees;
    trees.reserve(size_t(level.size()));
    for (const WindowNode *node : level)
        trees.push_back(xcb_query_tree(c, node->id));
    std::vector<ChildQuery> queries;
    for (qsizetype i = 0; i < level.size(); ++i) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, trees[size_t(i)], nullptr));
        if (!tree)
            continue;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int j = xcb_query_tree_children_length(tree.get()) - 1; j >= 0;
             --j) { // the reply lists the bottom one first
            const xcb_window_t window = children[j];
            queries.push_back({level[i], window, xcb_get_window_attributes(c, window),
                               xcb_get_geometry(c, window),
                               xcb_translate_coordinates(c, window, root, 0, 0)});
        }
    }
    for (const ChildQuery &query : queries) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, query.attributes, nullptr));
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, query.geometry, nullptr));
        Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, query.origin, nullptr));
        if (!attributes || !geometry || !origin || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        const QRect rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height)
                               .intersected(query.parent->rect);
        if (!rect.isEmpty())
            query.parent->children.append({query.id, rect, {}});
    }
}

// The windows inside `node`, each after its own children, topmost first.
void appendWindows(const WindowNode &node, QList<QRect> &out)
{
    for (const WindowNode &child : node.children) {
        appendWindows(child, out);
        out.append(child.rect);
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
    WindowNode root {screen->root, QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels), {}};
    QList<WindowNode *> level {&root};
    for (int depth = 0; depth <= kMaxDepth && !level.isEmpty(); ++depth) {
        addChildren(c, screen->root, level);
        QList<WindowNode *> next;
        for (WindowNode *node : level) {
            for (WindowNode &child : node->children)
                next.append(&child);
        }
        level = std::move(next);
    }
    appendWindows(root, windows);
    // X11 counts device pixels; the capture tool works in logical ones.
    const qreal ratio = qApp->devicePixelRatio();
    if (ratio != 1.0) {
        for (QRect &r : windows)
            r = QRect((QPointF(r.topLeft()) / ratio).toPoint(), (QSizeF(r.size()) / ratio).toSize());
    }
    return windows;
}

} // namespace kelo::capture
