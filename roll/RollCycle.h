#pragma once

#include <QString>
#include <chrono>

// The start/stop button's caption is the roll's state; the position carries over
// from one roll to the next, so a new roll goes on after the last chosen name.
class RollCycle {
public:
    static constexpr int TimerId = 1;
    static constexpr std::chrono::milliseconds Interval{60};
    static inline const QString IdleCaption = QStringLiteral("开始");
    static inline const QString RollingCaption = QStringLiteral("就你了");

    enum class Press { Start, Stop, Ignore };
    static Press pressOn(const QString& caption);

    // One tick of the roll: steps on and returns the list index of the name to show.
    int advance(int nameCount);
    int position() const { return rollPosition; }

private:
    // 1-based position of the name on display, or 0 after the last counted name.
    int rollPosition = 0;
};
