/*
 * Keeps an unmanaged window in its place in the X stacking order over a private xcb connection.
 * Selecting substructure events on the root window makes the server report changes among top-level
 * windows; the caller watches the socket, drains the events and then asks for a new placement.
 * Queries wait for the server's reply, and one that fails counts as "not managed" or "nothing to
 * do".
 */
#include "app/X11Stacking.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Replies and events from xcb, which the caller frees.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> owned(Reply* reply)
{
    // Null is fine here, since free accepts it; callers test the result before use.
    return {reply, &std::free};
}

quint32 rootOf(xcb_connection_t* connection, xcb_window_t window)
{
    const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    return tree ? tree->root : quint32(XCB_WINDOW_NONE);
}

quint32 atomNamed(xcb_connection_t* connection, const char* name)
{
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, static_cast<quint16>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : quint32(XCB_ATOM_NONE);
}

// Tells whether the new connection reached a server that has this root. A root of 0, from a failed
// query, matches no screen.
bool isScreenRoot(xcb_connection_t* connection, quint32 root)
{
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem > 0;
         xcb_screen_next(&screens)) {
        if (screens.data->root == root)
            return true;
    }
    return false;
}

} // namespace

std::unique_ptr<X11Stacking> X11Stacking::forScreenOf(WId window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return nullptr;
    const quint32 root = rootOf(x11->connection(), window);
    // The display Qt uses, as DISPLAY names it; the same server when it has that root.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) || !isScreenRoot(connection, root)) {
        // xcb_connect returns an object even when it fails, and that too must be disconnected.
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11Stacking>(new X11Stacking(connection, root));
}

X11Stacking::X11Stacking(xcb_connection_t* connection, quint32 root)
    : connection(connection), root(root), wmState(atomNamed(connection, "WM_STATE"))
{
    // Many clients may select this mask on the root at once, so it does not clash with the window
    // manager's own selection.
    const quint32 watched = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &watched);
    // xcb only queues requests; without the flush the server might not start reporting until some
    // later call.
    xcb_flush(connection);
}

X11Stacking::~X11Stacking()
{
    xcb_disconnect(connection);
}

bool X11Stacking::isManaged(WId window) const
{
    // The manager sets WM_STATE to Normal (1) or Iconic (3) while it manages the
    // window, and to Withdrawn (0), or removes it, once it has let go.
    constexpr quint32 withdrawn = 0;
    // Asks for one 32-bit unit, the state. A missing property has length 0 and so fails the test
    // for 4 bytes.
    const auto reply = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, wmState, wmState, 0, 1), nullptr));
    return reply && xcb_get_property_value_length(reply.get()) >= 4 &&
           *static_cast<const quint32*>(xcb_get_property_value(reply.get())) != withdrawn;
}

void X11Stacking::waitUntilWithdrawn(WId window) const
{
    const QDeadlineTimer deadline(1000);
    // The state is tested before any sleep, so a window already let go costs a single query.
    while (isManaged(window) && !deadline.hasExpired())
        QThread::msleep(2);
}

int X11Stacking::socket() const
{
    return xcb_get_file_descriptor(connection);
}

bool X11Stacking::othersShownOrRestacked(WId window) const
{
    bool restacked = false;
    // Polls without blocking until the queue is empty. Waiting for a reply can also move events
    // into xcb's queue, where the socket no longer signals them, so this is worth calling after a
    // placement as well.
    while (const auto event = owned(xcb_poll_for_event(connection))) {
        xcb_window_t about = XCB_WINDOW_NONE;
        // The top bit marks an event sent by another client; masked off, both kinds match.
        switch (event->response_type & ~0x80) {
        case XCB_MAP_NOTIFY:
            about = reinterpret_cast<const xcb_map_notify_event_t*>(event.get())->window;
            break;
        case XCB_CONFIGURE_NOTIFY:
            about = reinterpret_cast<const xcb_configure_notify_event_t*>(event.get())->window;
            break;
        case XCB_CIRCULATE_NOTIFY:
            about = reinterpret_cast<const xcb_circulate_notify_event_t*>(event.get())->window;
            break;
        default:
            break;
        }
        // The window's own events are left out, or each placement would call for the next one.
        restacked = restacked || (about != XCB_WINDOW_NONE && about != window);
    }
    return restacked;
}

// Climbs to the ancestor directly under the root, as only such windows are siblings of a top-level
// one. With window 30 inside frame 20 under the root, the result is 20. If a query fails, the
// climb ends at the window reached so far.
quint32 X11Stacking::frameOf(quint32 window) const
{
    for (;;) {
        const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree || tree->parent == root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
}

void X11Stacking::placeNextTo(WId window, quint32 sibling, quint32 mode) const
{
    // The values must follow the order of their mask bits: sibling first, then stack mode.
    const quint32 values[] = {sibling, mode};
    // Checked, so that a sibling that has gone meanwhile is no error to report.
    std::free(xcb_request_check(
        connection, xcb_configure_window_checked(connection, window,
                                                 XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values)));
}

// With children A, window, B, C from bottom to top, where B is managed and C is override-redirect,
// the window moves between B and C. When no managed window lies above, nothing is sent, so no new
// event arises.
void X11Stacking::placeAboveManagedWindows(WId window) const
{
    const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree)
        return;
    // From the bottom up: only the windows above this one matter.
    const xcb_window_t* const children = xcb_query_tree_children(tree.get());
    const xcb_window_t* const end = children + xcb_query_tree_children_length(tree.get());
    const xcb_window_t* const self = std::find(children, end, window);
    // Not a direct child of the root, so it has no place in this order.
    if (self == end)
        return;
    // All requests go out before the first reply is read, which saves a round trip to the server
    // for each window.
    std::vector<xcb_get_window_attributes_cookie_t> asked;
    for (const xcb_window_t* above = self + 1; above != end; ++above)
        asked.push_back(xcb_get_window_attributes(connection, *above));
    // What a manager manages is shown and not override-redirect: its frame, or the
    // window itself when the manager puts no frames around windows.
    const xcb_window_t* topmost = nullptr;
    // Index 0 is the window just above this one. Later matches overwrite earlier ones, leaving the
    // highest; a window destroyed meanwhile gives no attributes and is passed over.
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const auto attributes = owned(xcb_get_window_attributes_reply(connection, asked[i], nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect)
            topmost = self + 1 + i;
    }
    if (topmost)
        placeNextTo(window, *topmost, XCB_STACK_MODE_ABOVE);
}

void X11Stacking::placeBeneath(WId window, WId other) const
{
    // A managed dialog may sit inside a frame, and the stacking request needs a true sibling, so
    // the frame is used.
    placeNextTo(window, frameOf(other), XCB_STACK_MODE_BELOW);
}
