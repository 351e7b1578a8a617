#include "app/WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>

WindowDrag::WindowDrag(QWidget* window, QObject* parent) : QObject(parent), window(window)
{
    // A press that a control takes never reaches the window; the others do.
    window->installEventFilter(this);
}

bool WindowDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        dragging = true;
        pointerAtStart = press->globalPosition().toPoint();
        windowAtStart = window->pos();
        // The pointer stays with the window however fast it goes, also after the
        // title bar's request for the window manager's own move, which ends the
        // hold the press had on the pointer.
        window->grabMouse();
        return true;
    }
    case QEvent::MouseMove:
        if (!dragging)
            return false;
        window->move(windowAtStart + static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - pointerAtStart);
        return true;
    case QEvent::MouseButtonRelease:
        if (!dragging || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        dragging = false;
        window->releaseMouse();
        return true;
    case QEvent::UngrabMouse:
        // A popup or another program took the pointer: the window stays where it got to.
        dragging = false;
        return false;
    default:
        return false;
    }
}
