#include "RollCycle.h"

RollCycle::Press RollCycle::pressOn(const QString& caption)
{
    if (caption == IdleCaption)
        return Press::Start;
    if (caption == RollingCaption)
        return Press::Stop;
    return Press::Ignore;
}

int RollCycle::advance(int nameCount)
{
    ++rollPosition;
    const int shown = rollPosition - 1;
    if (rollPosition >= nameCount)
        rollPosition = 0;
    return shown;
}
