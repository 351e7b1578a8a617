#include "app/FixedWindowState.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {
constexpr Qt::WindowStates Refused = Qt::WindowMaximized | Qt::WindowFullScreen;
}

FixedWindowState::FixedWindowState(QWidget* window) : QObject(window), window(window)
{
    window->installEventFilter(this);
}

bool FixedWindowState::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window && event->type() == QEvent::WindowStateChange && (window->windowState() & Refused)) {
        // Asked back once the change has been told to everyone who listens for it.
        QTimer::singleShot(0, window, [target = window] { target->setWindowState(target->windowState() & ~Refused); });
    }
    return false;
}
