#include "app/PointerMove.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

PointerMove::PointerMove(QWidget* handle) : QObject(handle), handle(handle)
{
    handle->installEventFilter(this);
}

void PointerMove::start()
{
    if (moving)
        return;
    moving = true;
    pointerAtStart = QCursor::pos();
    windowAtStart = handle->window()->pos();
    handle->setMouseTracking(true);
    handle->grabMouse(Qt::SizeAllCursor);
    handle->grabKeyboard();
}

void PointerMove::finish()
{
    moving = false;
    handle->releaseKeyboard();
    handle->releaseMouse();
    handle->setMouseTracking(false);
}

bool PointerMove::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != handle || !moving)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint pointer = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        handle->window()->move(windowAtStart + pointer - pointerAtStart);
        return true;
    }
    case QEvent::MouseButtonPress:
        finish();
        return true;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::KeyPress:
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Escape:
            handle->window()->move(windowAtStart);
            finish();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            finish();
            break;
        default:
            break;
        }
        return true;
    case QEvent::UngrabMouse:
        // Another program or a popup took the pointer: the window stays where it got to.
        finish();
        return false;
    default:
        return false;
    }
}
