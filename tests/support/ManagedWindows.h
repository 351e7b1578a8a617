#pragma once

#include "tests/support/XTools.h"

#include <QPoint>
#include <QTest>
#include <QWidget>

#include <functional>

// What the window suites do with windows under a real window manager, as a user's
// desktop does it.
namespace ManagedWindows {

using namespace Qt::StringLiterals;

// Generous: a manager that has just started is slow to take a window on a busy machine.
constexpr int Wait = 30000;

// Waits until something is so, asking for it again each second while it is not.
inline bool askedFor(const std::function<bool()>& isSo, const std::function<void()>& ask)
{
    return QTest::qWaitFor(
        [&] {
            if (isSo())
                return true;
            ask();
            return QTest::qWaitFor(isSo, 1000);
        },
        Wait);
}

inline bool framed(const QWidget& window)
{
    return XTools::property(window, u"_NET_FRAME_EXTENTS"_s).contains(u'=');
}

// Managed by the window manager, shown, and holding the keyboard.
inline bool activate(QWidget& window)
{
    return QTest::qWaitFor([&] { return framed(window); }, Wait) &&
           askedFor([&] { return window.isActiveWindow(); },
                    [&] {
                        // Asked for by the program and by a pager: a manager that has just
                        // replaced another may turn down one of them.
                        window.activateWindow();
                        XTools::xdotool({u"windowactivate"_s, XTools::windowId(window)});
                    });
}

inline bool showActive(QWidget& window)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window, Wait) && activate(window);
}

// A manager names itself before it listens to requests, and a window shown in
// between is never mapped: ready once it has framed one, shown again while it has not.
inline bool takesWindows()
{
    QWidget probe;
    return askedFor([&] { return framed(probe); },
                    [&] {
                        probe.hide();
                        probe.show();
                    });
}

inline bool pointerTo(QPoint at)
{
    return XTools::xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y())});
}

// Where on the screen (in the server's pixels) a point of a widget is.
inline QPoint onScreen(const QWidget* widget, QPoint at)
{
    return widget->mapToGlobal(at) * widget->devicePixelRatio();
}

} // namespace ManagedWindows
