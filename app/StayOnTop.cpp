#include "app/StayOnTop.h"

#include "app/WindowDrag.h"
#include "app/X11Stacking.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <optional>

namespace {

// openbox, and xfwm4 before 4.17, put a full-screen window that has the keyboard
// above every window they manage, those asked to stay above included: only a
// window that no window manager manages covers it. The manager never gives such a
// window the keyboard, and the flag keeps Qt from taking it on a click.
constexpr Qt::WindowFlags Unmanaged = Qt::BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus;
// Without X11 (on Wayland) a program can only ask.
constexpr Qt::WindowFlags Asked = Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

WId nativeId(const QWidget* window)
{
    return window->windowHandle()->winId();
}

// New flags hide a window: it comes back with its content where it was on the
// screen, and shown if it was. `whileHidden` runs before it shows again.
void reflag(QWidget* window, Qt::WindowFlags flags, const std::function<void()>& whileHidden = {})
{
    const bool shown = window->isVisible();
    const QRect content = window->geometry();
    window->setWindowFlags(flags);
    if (shown && whileHidden)
        whileHidden();
    window->setGeometry(content);
    if (shown)
        window->show();
}

// The window's state while it stays on top, and what it was before.
class KeptOnTop final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit KeptOnTop(QWidget* window)
        : QObject(window), flagsBefore(window->windowFlags()), window(window),
          stacking(X11Stacking::ofScreenOf(window->winId()))
    {
        if (!stacking) {
            reflag(window, flagsBefore | Asked);
            return;
        }
        // A window the manager still holds must not be shown as another kind of window.
        reflag(window, flagsBefore | Unmanaged, [this] { stacking->waitUntilWithdrawn(nativeId(this->window)); });
        new WindowDrag(window, this);
        window->installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
        restack();
    }
    ~KeptOnTop() override
    {
        if (stacking)
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    KeptOnTop(const KeptOnTop&) = delete;
    KeptOnTop& operator=(const KeptOnTop&) = delete;

    const Qt::WindowFlags flagsBefore;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window)
            return false;
        switch (event->type()) {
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
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType == "xcb_generic_event_t" && stacking->isRestack(message))
            restack();
        return false;
    }

private:
    // Right above the managed windows; while a dialog of the program blocks the
    // window, right beneath that dialog, which must not be covered.
    void restack() const
    {
        if (!window->isVisible())
            return;
        if (const QWindow* dialog = QGuiApplication::modalWindow(); blocked && dialog)
            stacking->placeBeneath(nativeId(window), dialog->winId());
        else
            stacking->placeAboveManagedWindows(nativeId(window));
    }

    QWidget* window;
    std::optional<X11Stacking> stacking;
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
    const Qt::WindowFlags before = kept->flagsBefore;
    delete kept;
    reflag(window, before);
}

#include "StayOnTop.moc"
