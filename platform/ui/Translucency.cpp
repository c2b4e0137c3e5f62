/*
 * Decides whether a frameless window can draw its own translucent shadow: on xcb it asks the X
 * server whether a compositing manager owns the screen's selection, and on other platforms it
 * answers true. A function set through setTranslucencyCheck() takes precedence while it is
 * non-empty.
 */
#include "platform/ui/Translucency.h"

#include "platform/base/Log.h"

#include <QGuiApplication>

#ifdef KELO_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#endif

namespace kelo::ui {

namespace {

std::function<bool()> &replacedCheck()
{
    // Function-local static shared by both public functions; empty until a check is set.
    static std::function<bool()> check;
    return check;
}

#ifdef KELO_HAVE_XCB

// A compositing manager owns the selection "_NET_WM_CM_S<screen>" while it runs (EWMH).
bool compositingManagerRuns(xcb_connection_t *connection)
{
    int display = 0;
    int screen = 0;
    char *host = nullptr;
    // With a null name the display comes from the environment, giving its screen number; when
    // parsing fails screen 0 is used.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    // The host string is allocated by xcb and unused here, so it is freed at once.
    std::free(host);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // only_if_exists = 1 yields XCB_ATOM_NONE instead of creating the atom when no client made it,
    // which also means no manager runs.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

#endif

bool windowSystemShowsTranslucency()
{
#ifdef KELO_HAVE_XCB
    // Any platform other than xcb is taken to show translucency.
    if (QGuiApplication::platformName() != u"xcb")
        return true;
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>(); x11 && x11->connection()) {
        const bool composited = compositingManagerRuns(x11->connection());
        KLOG_DEBUG << "X11 compositing manager running: [" << composited << "]";
        return composited;
    }
#endif
    // Without a native X11 connection the answer is also true.
    return true;
}

} // namespace

bool canShowTranslucency()
{
    const std::function<bool()> &check = replacedCheck();
    return check ? check() : windowSystemShowsTranslucency();
}

void setTranslucencyCheck(std::function<bool()> check)
{
    replacedCheck() = std::move(check);
}

} // namespace kelo::ui
