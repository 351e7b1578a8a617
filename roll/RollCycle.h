#pragma once

#include <QString>
#include <chrono>
#include <vector>

// The roll's state is held here and only shown by the start/stop button's caption:
// desktops rewrite captions (KDE adds keyboard accelerators), so a caption is never
// read back. The position carries over from one roll to the next, so a new roll
// goes on after the last chosen name, or from the first when the list no longer
// reaches that far.
class RollCycle {
public:
    static constexpr std::chrono::milliseconds Interval{60};
    static inline const QString IdleCaption = QStringLiteral("开始");
    static inline const QString RollingCaption = QStringLiteral("就你了");

    enum class State { Idle, Rolling };

    // The button was pressed: the roll turns to its other state and returns it.
    State press();
    State state() const { return current; }
    const QString& caption() const { return current == State::Rolling ? RollingCaption : IdleCaption; }

    // One tick of the roll: steps on and returns the list index of the name to show.
    int advance(int nameCount);
    // The same, passing by the entries marked in `passedBy` (per list index; empty
    // passes none); -1 when every entry is passed by.
    int advance(int nameCount, const std::vector<bool>& passedBy);
    int position() const { return rollPosition; }

private:
    State current = State::Idle;
    // 1-based position of the name on display, or 0 after the last counted name.
    int rollPosition = 0;
};
