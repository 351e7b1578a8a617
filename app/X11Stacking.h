#pragma once

#include <QtGui/qwindowdefs.h>

#include <memory>

struct xcb_connection_t;

// Where a top-level window of the program lies among the windows of an X11 desktop,
// asked of and told to the X server directly: what a window manager does with the
// windows it manages, for a window it does not manage (an override-redirect one).
// It talks to the server over a connection of its own, which also hears of every
// top-level window shown or restacked; Qt's connection hears nothing new.
class X11Stacking {
public:
    // For the screen the window is on; nothing when the program does not run on an
    // X server.
    static std::unique_ptr<X11Stacking> forScreenOf(WId window);
    ~X11Stacking();
    X11Stacking(const X11Stacking&) = delete;
    X11Stacking& operator=(const X11Stacking&) = delete;

    // Waits until the window manager has let go of a window the program has just
    // hidden: the window may not be shown again as another kind of window before
    // (ICCCM 4.1.4). A manager that does not answer within a second is not waited for.
    void waitUntilWithdrawn(WId window) const;

    // Readable when the X server has told of top-level windows shown or restacked.
    int socket() const;
    // Takes all the server has told so far: whether a top-level window other than
    // `window` has been shown or restacked meanwhile, and may now cover it.
    bool othersShownOrRestacked(WId window) const;

    // Puts the window right above the topmost window that the window manager
    // manages, so that it covers every managed window (a full-screen one included)
    // but not the menus and tooltips of other programs, nor a screen lock.
    void placeAboveManagedWindows(WId window) const;
    // Puts the window right beneath another top-level window of the program.
    void placeBeneath(WId window, WId other) const;

private:
    X11Stacking(xcb_connection_t* connection, quint32 root);

    bool isManaged(WId window) const;
    // The window itself, or the frame the window manager has put it in.
    quint32 frameOf(quint32 window) const;
    void placeNextTo(WId window, quint32 sibling, quint32 mode) const;

    xcb_connection_t* connection;
    quint32 root;
    quint32 wmState;
};
