#include "roll/RollCycle.h"

RollCycle::State RollCycle::press()
{
    current = current == State::Idle ? State::Rolling : State::Idle;
    return current;
}

int RollCycle::advance(int nameCount)
{
    ++rollPosition;
    const int shown = rollPosition - 1;
    if (rollPosition >= nameCount)
        rollPosition = 0;
    return shown;
}
