/*
 * Freezes the desktop inside the X server and hands its pixels to this process only later. take()
 * checks that Qt is on X11, that the first screen has depth 24 in the host byte order and that
 * Qt's screens tile it from (0, 0). It then copies the root window into one server pixmap and
 * makes a second pixmap shaded with RENDER. showBehind() makes the shaded pixmap a window's
 * background. requestPixels() and pixels() then fetch the unshaded copy with GetImage and free
 * both pixmaps. The Server struct holds the connection, both pixmap ids and the single outstanding
 * request, which the destructor discards if it was never read.
 */
#include "controls/capture/X11Freeze.h"

#include "platform/base/Log.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSysInfo>

#include <xcb/render.h>

#include <cstdlib>
#include <optional>

namespace kelo::capture {

namespace {

// libxcb replies are malloc'd, so they are released with free rather than delete.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};

// Whether Qt's screens cover the X screen exactly, from (0, 0): the picture is then the whole virtual screen.
bool coversQtScreens(QSize devicePixels)
{
    // The union of all screen rectangles in logical pixels. For example, two 1280x1024 screens
    // side by side make (0, 0, 2560, 1024).
    QRect screens;
    for (QScreen *screen : QGuiApplication::screens())
        screens |= screen->geometry();
    // The logical size is scaled by the application's ratio before comparing. At ratio 1 the
    // example above matches an X screen of 2560x1024, while at ratio 2 it needs 5120x2048.
    return screens.topLeft().isNull() && screens.size() * qApp->devicePixelRatio() == devicePixels;
}

// The RENDER format of the screen's visual, asked once per connection; 0 when the server has none.
xcb_render_pictformat_t formatOfVisual(xcb_connection_t *c, xcb_visualid_t visual)
{
    // The cache is keyed only by the last connection asked on. A different connection asks again
    // and overwrites it.
    static xcb_connection_t *askedOn = nullptr;
    static xcb_render_pictformat_t known = 0;
    if (askedOn == c)
        return known;
    const xcb_query_extension_reply_t *render = xcb_get_extension_data(c, &xcb_render_id);
    // Without RENDER, 0 is returned before askedOn is set, so nothing is cached and a later call
    // queries again.
    if (!render || !render->present)
        return 0;
    std::unique_ptr<xcb_render_query_pict_formats_reply_t, FreeDeleter> formats(
        xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
    if (!formats)
        return 0;
    // The connection is recorded only once the format list has arrived. A failed query therefore
    // is retried next time.
    askedOn = c;
    known = 0;
    // Walks every screen, depth and visual in the reply. If the visual appears more than once, the
    // last match is kept.
    for (auto screens = xcb_render_query_pict_formats_screens_iterator(formats.get()); screens.rem;
         xcb_render_pictscreen_next(&screens)) {
        for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem;
             xcb_render_pictdepth_next(&depths)) {
            for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem;
                 xcb_render_pictvisual_next(&visuals)) {
                if (visuals.data->visual == visual)
                    known = visuals.data->format;
            }
        }
    }
    return known;
}

// RENDER's colours are premultiplied, 16 bits a channel.
xcb_render_color_t renderColor(const QColor &color)
{
    const QRgb premultiplied = qPremultiply(color.rgba());
    const auto wide = [](int channel) {
        // Multiplying by 0x101 spreads 8 bits over 16: 0xff becomes 0xffff, 0x4f becomes 0x4f4f
        // and 0 stays 0.
        return uint16_t(channel * 0x101);
    };
    return {wide(qRed(premultiplied)), wide(qGreen(premultiplied)), wide(qBlue(premultiplied)),
            wide(qAlpha(premultiplied))};
}

} // namespace

// Server-side resources shared by take(), showBehind(), requestPixels(), pixels() and the
// destructor.
struct X11Freeze::Server
{
    xcb_connection_t *c = nullptr;
    // A pixmap id of 0 means not created or already freed. freePixmaps() and the checks in
    // showBehind() and requestPixels() rely on this.
    xcb_pixmap_t copy = 0;
    xcb_pixmap_t shaded = 0;
    // Set while a GetImage has been sent but its reply not read. It holds at most one request.
    std::optional<xcb_get_image_cookie_t> request;

    void freePixmaps()
    {
        if (copy)
            xcb_free_pixmap(c, copy);
        if (shaded)
            xcb_free_pixmap(c, shaded);
        // Zeroing the ids makes a second call a no-op and stops later calls from using freed
        // pixmaps.
        copy = shaded = 0;
    }
};

xcb_connection_t *x11Connection()
{
    // nativeInterface gives null when the platform is not X11, and qApp is checked first so this
    // works before the application exists.
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

const xcb_screen_t *x11ScreenOf32BitPixels(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    // Only the first root screen is considered.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    // Refuses unless the depth is 24 and the server's image byte order equals the host's, so the
    // reply's words can be read as native quint32 pixels.
    if (!screen || screen->root_depth != 24
        || (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian)
        return nullptr;
    return screen;
}

QImage imageOfReply(xcb_get_image_reply_t *reply, QSize size)
{
    if (!reply)
        return {};
    // The reply must hold exactly four bytes per pixel. A 1920x1080 picture must be 8,294,400
    // bytes, or the reply is freed and a null image returned.
    if (xcb_get_image_data_length(reply) != size.width() * size.height() * 4) {
        std::free(reply);
        return {};
    }
    auto *pixels = reinterpret_cast<quint32 *>(xcb_get_image_data(reply));
    for (qsizetype i = 0, n = qsizetype(size.width()) * size.height(); i < n; ++i)
        pixels[i] |= 0xff000000; // the padding byte is undefined; the format wants it opaque
    // The image wraps the reply's own buffer without copying. The cleanup function frees the whole
    // reply when the last QImage sharing it goes away.
    return QImage(
        reinterpret_cast<uchar *>(pixels), size.width(), size.height(), size.width() * 4,
        QImage::Format_RGB32, [](void *data) { std::free(data); }, reply);
}

X11Freeze::X11Freeze(std::unique_ptr<Server> server, QSize size)
    : m_server(std::move(server))
    , m_size(size)
{
}

X11Freeze::~X11Freeze()
{
    // Discards an unread reply so the connection does not keep it queued.
    if (m_server->request)
        xcb_discard_reply(m_server->c, m_server->request->sequence);
    m_server->freePixmaps();
}

std::unique_ptr<X11Freeze> X11Freeze::take(const QColor &shade)
{
    xcb_connection_t *c = x11Connection();
    // The connection is checked first because x11ScreenOf32BitPixels dereferences it.
    const xcb_screen_t *screen = c ? x11ScreenOf32BitPixels(c) : nullptr;
    if (!screen)
        return nullptr;
    const uint16_t width = screen->width_in_pixels;
    const uint16_t height = screen->height_in_pixels;
    if (!coversQtScreens(QSize(width, height)))
        return nullptr;
    // The root visual's format also fits the shaded pixmap, because that pixmap is created with
    // the root depth.
    const xcb_render_pictformat_t format = formatOfVisual(c, screen->root_visual);
    if (!format) {
        KLOG_INFO << "The X server cannot shade pictures (no RENDER format for the screen)";
        return nullptr;
    }
    auto server = std::make_unique<Server>();
    server->c = c;
    server->copy = xcb_generate_id(c);
    server->shaded = xcb_generate_id(c);
    // Both pixmaps take the root's depth and the full screen size.
    xcb_create_pixmap(c, screen->root_depth, server->copy, screen->root, width, height);
    xcb_create_pixmap(c, screen->root_depth, server->shaded, screen->root, width, height);
    // The copy takes what the screen shows, every window included; the twin is that copy shaded.
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // The default subwindow mode would clip the copy to the root's own pixels. INCLUDE_INFERIORS
    // copies what the child windows show as well.
    const uint32_t includeWindows = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
    xcb_create_gc(c, gc, screen->root, XCB_GC_SUBWINDOW_MODE, &includeWindows);
    xcb_copy_area(c, screen->root, server->copy, gc, 0, 0, 0, 0, width, height);
    // The shaded twin starts as an exact copy, so the fill below darkens the frozen picture rather
    // than an empty pixmap.
    xcb_copy_area(c, server->copy, server->shaded, gc, 0, 0, 0, 0, width, height);
    xcb_free_gc(c, gc);
    const xcb_render_picture_t picture = xcb_generate_id(c);
    xcb_render_create_picture(c, picture, server->shaded, format, 0, nullptr);
    const xcb_rectangle_t whole {0, 0, width, height};
    // A single OVER fill of the whole rectangle blends the premultiplied shade over every pixel. A
    // fully transparent shade leaves the twin equal to the copy.
    xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_OVER, picture, renderColor(shade), 1, &whole);
    // Only the picture is freed here. The pixmap under it stays, and freePixmaps() releases it
    // later.
    xcb_render_free_picture(c, picture);
    return std::unique_ptr<X11Freeze>(new X11Freeze(std::move(server), QSize(width, height)));
}

void X11Freeze::showBehind(WId window) const
{
    // After pixels() has run, shaded is 0 and the window is left unchanged.
    const uint32_t background = m_server->shaded;
    if (background)
        xcb_change_window_attributes(m_server->c, xcb_window_t(window), XCB_CW_BACK_PIXMAP, &background);
}

void X11Freeze::requestPixels()
{
    // Sends nothing when a request is already pending, or when the pixmaps were freed by an
    // earlier pixels().
    if (m_server->request || !m_server->copy)
        return;
    // The plane mask ~0u requests all planes, and the area is the whole copy in Z-pixmap format.
    m_server->request = xcb_get_image(m_server->c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_server->copy, 0, 0,
                                      uint16_t(m_size.width()), uint16_t(m_size.height()), ~0u);
    xcb_flush(m_server->c); // what the window asked for (its map) goes out now, this request after it
}

QImage X11Freeze::pixels()
{
    // Ensures a request is out, so calling pixels() alone still works, only without the map going
    // first.
    requestPixels();
    // No request means the pixmaps are gone, so a second pixels() returns a null image.
    if (!m_server->request)
        return {};
    xcb_get_image_reply_t *reply = xcb_get_image_reply(m_server->c, *m_server->request, nullptr);
    // The cookie is cleared before anything else, so the destructor will not discard a reply that
    // has already been read.
    m_server->request.reset();
    // Freed right after the reply arrives. A window given the twin as background keeps that
    // background, as the header states.
    m_server->freePixmaps();
    QImage image = imageOfReply(reply, m_size);
    if (image.isNull())
        KLOG_WARN << "The X server did not give the frozen picture's pixels";
    return image;
}

} // namespace kelo::capture
