#include "app/X11Stacking.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// An xcb reply, which the caller frees.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> owned(Reply* reply)
{
    return {reply, &std::free};
}

quint32 atomNamed(xcb_connection_t* connection, const char* name)
{
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, static_cast<quint16>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : quint32(XCB_ATOM_NONE);
}

} // namespace

std::optional<X11Stacking> X11Stacking::ofScreenOf(WId window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree)
        return std::nullopt;
    return X11Stacking(connection, tree->root);
}

X11Stacking::X11Stacking(xcb_connection_t* connection, quint32 root)
    : connection(connection), root(root), wmState(atomNamed(connection, "WM_STATE")),
      clientListStacking(atomNamed(connection, "_NET_CLIENT_LIST_STACKING"))
{
}

bool X11Stacking::isManaged(WId window) const
{
    // The manager sets WM_STATE to Normal (1) or Iconic (3) while it manages the
    // window, and to Withdrawn (0), or removes it, once it has let go.
    constexpr quint32 withdrawn = 0;
    const auto reply = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, wmState, wmState, 0, 1), nullptr));
    return reply && xcb_get_property_value_length(reply.get()) >= 4 &&
           *static_cast<const quint32*>(xcb_get_property_value(reply.get())) != withdrawn;
}

void X11Stacking::waitUntilWithdrawn(WId window) const
{
    const QDeadlineTimer deadline(1000);
    while (isManaged(window) && !deadline.hasExpired())
        QThread::msleep(2);
}

quint32 X11Stacking::frameOf(quint32 window) const
{
    for (;;) {
        const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree || tree->parent == root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
}

std::optional<quint32> X11Stacking::topmostManaged() const
{
    // The managed windows from the bottom up, as the manager has stacked them.
    constexpr quint32 enough = 1 << 16;
    const auto reply = owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, root, clientListStacking, XCB_ATOM_WINDOW, 0, enough),
        nullptr));
    const int count = reply ? xcb_get_property_value_length(reply.get()) / 4 : 0;
    if (count == 0)
        return std::nullopt;
    return static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()))[count - 1];
}

void X11Stacking::placeNextTo(WId window, quint32 sibling, quint32 mode) const
{
    const quint32 values[] = {sibling, mode};
    // Checked, so that a sibling that has gone meanwhile is no error for Qt to report.
    std::free(xcb_request_check(
        connection, xcb_configure_window_checked(connection, window,
                                                 XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values)));
}

void X11Stacking::placeAboveManagedWindows(WId window) const
{
    if (const auto topmost = topmostManaged()) {
        placeNextTo(window, frameOf(*topmost), XCB_STACK_MODE_ABOVE);
        return;
    }
    const quint32 values[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, values);
    xcb_flush(connection);
}

void X11Stacking::placeBeneath(WId window, WId other) const
{
    placeNextTo(window, frameOf(other), XCB_STACK_MODE_BELOW);
}

bool X11Stacking::isRestack(const void* event) const
{
    // The managers rewrite the list of their windows in stacking order each time
    // after they have restacked them.
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    if ((generic->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* change = static_cast<const xcb_property_notify_event_t*>(event);
    return change->window == root && change->atom == clientListStacking;
}
