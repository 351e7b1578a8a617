#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

// The longest the event loop stood still while `work` ran: the widest gap between
// ticks of a 10 ms timer, from 100 ms before the work is begun to 50 ms after it
// calls `finished`. Work that runs off the thread calls `finished` from the loop.
inline qint64 longestStall(const std::function<void(const std::function<void()>& finished)>& work)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    bool done = false;
    clock.start();
    tick.start(10);
    QTimer::singleShot(100, [&] { work([&] { done = true; }); });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The tick after the work shows how long it stood still.
    const qint64 after = clock.elapsed() + 50;
    while (clock.elapsed() < after)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return longest;
}
