#include "app/GraphicalDesktop.h"

#include "platform/FileDescriptor.h"

#include <QByteArrayList>
#include <QList>

#include <sys/socket.h>
#include <sys/un.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

enum class Display { Wayland, X11 };

// The displays Qt 6 will try, as it picks its platforms: those QT_QPA_PLATFORM
// names, or else Wayland where WAYLAND_DISPLAY or the session says so, then X11.
// Nothing when a platform of another kind is named: whether it starts is Qt's affair.
std::optional<QList<Display>> displaysTried()
{
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    if (chosen.isEmpty()) {
        if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
            return QList{Display::Wayland, Display::X11};
        return QList{Display::X11};
    }
    QList<Display> displays;
    for (const QByteArray& platform : chosen.split(';')) {
        // A platform's options follow its name after a colon.
        const QByteArray name = platform.split(':').constFirst().toLower();
        if (name == "xcb")
            displays << Display::X11;
        else if (name.startsWith("wayland"))
            displays << Display::Wayland;
        else
            return std::nullopt;
    }
    return displays;
}

// Connected and let go again: Qt's own connection follows, to the same display with
// the same authority.
bool x11DisplayOpens()
{
    xcb_connection_t* const connection = xcb_connect(nullptr, nullptr);
    const bool opens = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opens;
}

// The socket libwayland's wl_display_connect() would connect to, connected to the
// same way. No message is exchanged: the compositor sees a client come and go.
bool waylandDisplayOpens()
{
    // A connection handed down by the compositor that started the program.
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return true;
    QByteArray path = qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ? qgetenv("WAYLAND_DISPLAY") : "wayland-0";
    if (!path.startsWith('/')) {
        const QByteArray runtimeDirectory = qgetenv("XDG_RUNTIME_DIR");
        if (!runtimeDirectory.startsWith('/'))
            return false;
        path = runtimeDirectory + '/' + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return socket.isOpen() &&
           ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool opens(Display display)
{
    return display == Display::X11 ? x11DisplayOpens() : waylandDisplayOpens();
}

QByteArray whyNot(Display display)
{
    if (display == Display::X11) {
        const QByteArray name = qgetenv("DISPLAY");
        return name.isEmpty() ? "DISPLAY (X11) is not set" : "the X11 display " + name + " (DISPLAY) cannot be opened";
    }
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    return name.isEmpty() ? "WAYLAND_DISPLAY (Wayland) is not set"
                          : "the Wayland display " + name + " (WAYLAND_DISPLAY) cannot be opened";
}

} // namespace

QByteArray displayMissingReason()
{
    // Tried in Qt's order, and only until one opens: on a desktop that is one connection.
    const std::optional<QList<Display>> displays = displaysTried();
    if (!displays || std::any_of(displays->cbegin(), displays->cend(), opens))
        return {};
    QByteArray reason = "rollcall needs a graphical desktop, but ";
    // Started over ssh, or from a service.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return reason + "neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set\n";
    QByteArrayList reasons;
    for (const Display display : *displays)
        reasons << whyNot(display);
    return reason + reasons.join(", and ") + '\n';
}
