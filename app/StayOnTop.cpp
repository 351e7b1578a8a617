#include "app/StayOnTop.h"

#include "app/WindowDrag.h"
#include "app/X11Stacking.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>

namespace {

// openbox, and xfwm4 before 4.17, put a full-screen window that has the keyboard
// above every window they manage, those asked to stay above included: only a
// window that no window manager manages covers it. No manager gives such a window
// the keyboard, and the second flag keeps Qt itself from giving it the keyboard.
constexpr Qt::WindowFlags Unmanaged = Qt::BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus;
// Without X11 (on Wayland) a program can only ask.
constexpr Qt::WindowFlags Asked = Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

WId nativeId(const QWidget* window)
{
    return window->windowHandle()->winId();
}

// New flags hide a window; it is shown again if it was, once `beforeShowing` has
// put it in its place.
void reflag(QWidget* window, Qt::WindowFlags flags, const std::function<void()>& beforeShowing = {})
{
    const bool shown = window->isVisible();
    window->setWindowFlags(flags);
    if (beforeShowing)
        beforeShowing();
    if (shown)
        window->show();
}

// The window while it stays on top, and its flags from before.
class KeptOnTop final : public QObject {
    Q_OBJECT
public:
    explicit KeptOnTop(QWidget* window)
        : QObject(window), flagsBefore(window->windowFlags()),
          contentInFrame(window->geometry().topLeft() - window->pos()), window(window),
          stacking(X11Stacking::forScreenOf(window->winId()))
    {
        if (!stacking) {
            reflag(window, flagsBefore | Asked);
            return;
        }
        // Without its frame, the window's corner stays where the frame's was.
        const QRect outline(window->pos(), window->size());
        reflag(window, flagsBefore | Unmanaged, [this, outline] {
            // A window the manager still holds must not be shown as another kind of window.
            stacking->waitUntilWithdrawn(nativeId(this->window));
            this->window->setGeometry(outline);
        });
        new WindowDrag(window, this);
        window->installEventFilter(this);
        told = std::make_unique<QSocketNotifier>(stacking->socket(), QSocketNotifier::Read);
        connect(told.get(), &QSocketNotifier::activated, this, [this] {
            if (stacking->othersShownOrRestacked(nativeId(this->window)))
                restack();
        });
        restack();
    }

    const Qt::WindowFlags flagsBefore;
    // Where the content lay within the manager's frame, from the frame's corner.
    const QPoint contentInFrame;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // Shown anew, or for the first time after turned on: above the others at once.
            restack();
            break;
        case QEvent::WindowBlocked:
        case QEvent::WindowUnblocked:
            blocked = event->type() == QEvent::WindowBlocked;
            restack();
            break;
        case QEvent::WindowStateChange:
            // No manager minimises the window, and none would give it back: it stays.
            if (window->isMinimized())
                QTimer::singleShot(0, window, [target = window] {
                    target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
                });
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Right above the managed windows; while a dialog of the program blocks the
    // window, right beneath that dialog, which must not be covered. Whatever the
    // server told meanwhile is taken now, and calls for another turn.
    void restack()
    {
        if (window->isVisible()) {
            if (const QWindow* dialog = QGuiApplication::modalWindow(); blocked && dialog)
                stacking->placeBeneath(nativeId(window), dialog->winId());
            else
                stacking->placeAboveManagedWindows(nativeId(window));
        }
        if (stacking->othersShownOrRestacked(nativeId(window)))
            QMetaObject::invokeMethod(this, &KeptOnTop::restack, Qt::QueuedConnection);
    }

    QWidget* window;
    std::unique_ptr<X11Stacking> stacking;
    // Goes before the connection it listens on.
    std::unique_ptr<QSocketNotifier> told;
    bool blocked = false;
};

} // namespace

void setStayOnTop(QWidget* window, bool on)
{
    auto* kept = window->findChild<KeptOnTop*>(QString(), Qt::FindDirectChildrenOnly);
    if (on == (kept != nullptr))
        return;
    if (on) {
        new KeptOnTop(window);
        return;
    }
    // The frame comes back with its corner where the window's is now, and the
    // content in it as before. (Qt counts a frame that has gone for a while after:
    // the window's corner is that of its content.)
    const Qt::WindowFlags before = kept->flagsBefore;
    const QRect content(window->geometry().topLeft() + kept->contentInFrame, window->size());
    delete kept;
    reflag(window, before, [window, content] { window->setGeometry(content); });
}

#include "StayOnTop.moc"
