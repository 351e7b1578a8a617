/*
 * An event filter on the window waits for its first Paint event, queues the step and then removes
 * itself.
 */
#include "app/FirstFrame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class FirstPaintWatch final : public QObject {
public:
    FirstPaintWatch(QWidget* window, std::function<void()> step) : QObject(window), step(std::move(step))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == parent()) {
            // Taken off at once: deleteLater() leaves the object alive for a while, and a second
            // paint would find step already moved from.
            watched->removeEventFilter(this);
            // Queued: the frame is flushed to the screen when painting returns.
            QTimer::singleShot(0, parent(), std::move(step));
            deleteLater();
        }
        // The window still has to get the event, to paint.
        return false;
    }

private:
    std::function<void()> step;
};

} // namespace

void afterFirstFrame(QWidget* window, std::function<void()> step)
{
    new FirstPaintWatch(window, std::move(step));
}
