#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Moves a window with the pointer from where both are when it starts, as a window
// menu's "move" does: the window follows the pointer until a click or Return leaves
// it there, and Escape puts it back. The window manager's own move does not fit a
// menu: it starts from the position of the last press in the window, the one that
// opened the menu, so the window would first jump by the way to the menu item.
class PointerMove final : public QObject {
    Q_OBJECT
public:
    // The handle holds the pointer and the keyboard while the window moves.
    explicit PointerMove(QWidget* handle);

    void start();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish();

    QWidget* handle;
    bool moving = false;
    QPoint pointerAtStart;
    QPoint windowAtStart;
};
