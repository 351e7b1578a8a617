#pragma once

#include <QtGui/qwindowdefs.h>

#include <optional>

struct xcb_connection_t;

// Where a top-level window of the program lies among the windows of an X11 desktop,
// asked of and told to the X server directly: what a window manager does with
// windows it manages, for a window it does not manage (an override-redirect one).
class X11Stacking {
public:
    // For the screen the window is on; nothing when the program does not run on an
    // X server.
    static std::optional<X11Stacking> ofScreenOf(WId window);

    // Waits until the window manager has let go of a window the program has just
    // hidden, as the window may not be shown again as another kind of window before
    // (ICCCM 4.1.4). A manager that does not answer within a second is not waited for.
    void waitUntilWithdrawn(WId window) const;

    // Puts the window right above the topmost window the manager manages, so that it
    // covers every managed window (a full-screen one included) but not the menus and
    // tooltips of other programs, nor a screen lock.
    void placeAboveManagedWindows(WId window) const;
    // Puts the window right beneath another top-level window of the program.
    void placeBeneath(WId window, WId other) const;

    // Whether an event from the X server (as Qt's native event filters get it) says
    // that the window manager has restacked the windows it manages.
    bool isRestack(const void* event) const;

private:
    X11Stacking(xcb_connection_t* connection, quint32 root);

    bool isManaged(WId window) const;
    // The window itself, or the frame the window manager has put it in.
    quint32 frameOf(quint32 window) const;
    std::optional<quint32> topmostManaged() const;
    void placeNextTo(WId window, quint32 sibling, quint32 mode) const;

    xcb_connection_t* connection;
    quint32 root;
    quint32 wmState;
    quint32 clientListStacking;
};
