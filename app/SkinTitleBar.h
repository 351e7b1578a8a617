#pragma once

#include <QWidget>

class QLabel;
class PointerMove;

// The skinned window's own title bar: the caption, a minimise and a close button,
// dragging to move the window, and the window menu on a right click.
class SkinTitleBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int Height = 30;

    explicit SkinTitleBar(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Only a window manager minimises a window, and gives it back: while none holds
    // the window (kept on top), nothing offers to minimise it.
    bool canMinimise() const;

    QLabel* caption;
    class QToolButton* minimise;
    PointerMove* menuMove;
};
