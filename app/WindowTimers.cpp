/*
 * Maps the program's timer identifiers to Qt's, which differ, and finds the callback by Qt's
 * identifier when a timer fires. Timers repeat until killed or replaced.
 */
#include "WindowTimers.h"

#include "FailureReporting.h"

#include <QTimerEvent>
#include <QWidget>

WindowTimers::WindowTimers(QWidget* owner) : QObject(owner), window(owner) {}

void WindowTimers::SetTimer(int id, std::chrono::milliseconds interval, std::function<void()> callback)
{
    KillTimer(id);
    timers[id] = {startTimer(interval, Qt::PreciseTimer), std::move(callback)};
}

void WindowTimers::KillTimer(int id)
{
    const auto found = timers.find(id);
    if (found == timers.end())
        return;
    killTimer(found->second.qtTimerId);
    timers.erase(found);
}

void WindowTimers::timerEvent(QTimerEvent* event)
{
    for (const auto& [id, running] : timers) {
        if (running.qtTimerId == event->timerId()) {
            // A copy: the callback may kill or replace its own timer.
            const auto callback = running.callback;
            reportFailures(window, callback);
            // Leaves at once: the callback may have erased the entry this loop stands on.
            return;
        }
    }
}
