/*
 * Toggles the roll's state and steps a wrapping position through the list.
 */
#include "roll/RollCycle.h"

RollCycle::State RollCycle::press()
{
    current = current == State::Idle ? State::Rolling : State::Idle;
    return current;
}

int RollCycle::advance(int nameCount)
{
    // The list was read again and is shorter now.
    if (rollPosition >= nameCount)
        rollPosition = 0;
    // With 3 names and position 2, the position becomes 3, index 2 is shown, and the position
    // wraps to 0.
    ++rollPosition;
    const int shown = rollPosition - 1;
    if (rollPosition >= nameCount)
        rollPosition = 0;
    return shown;
}

int RollCycle::advance(int nameCount, const std::vector<bool>& passedBy)
{
    if (passedBy.empty())
        return advance(nameCount);
    // One lap at most, so it ends even when all are passed by. An index beyond passedBy counts as
    // not marked.
    for (int tried = 0; tried < nameCount; ++tried) {
        const int shown = advance(nameCount);
        if (static_cast<size_t>(shown) >= passedBy.size() || !passedBy[static_cast<size_t>(shown)])
            return shown;
    }
    return -1;
}
