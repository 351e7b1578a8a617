#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Moves a window that no window manager moves for it: a drag with the left button
// on any part of the window that takes no press itself (the title bar, the name,
// the background) moves the window by as far as the pointer goes.
class WindowDrag final : public QObject {
    Q_OBJECT
public:
    WindowDrag(QWidget* window, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window;
    bool dragging = false;
    QPoint pointerAtStart;
    QPoint windowAtStart;
};
