#pragma once

#include <QObject>

class QWidget;

// Keeps a window of fixed size in its normal state. Window managers offer full
// screen, and some maximise, even to a window whose size hints allow one size
// only; taken up, that request would stretch the window over the screen with its
// controls in a corner. The window leaves such a state as soon as it is put in it.
class FixedWindowState final : public QObject {
    Q_OBJECT
public:
    explicit FixedWindowState(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window;
};
