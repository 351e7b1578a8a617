#include "roll/ListInUse.h"

bool ListInUse::offer(NameList read, RollCycle::State roll)
{
    if (read.lineCount() == 0)
        return false;
    if (roll == RollCycle::State::Rolling) {
        waiting = std::move(read);
        return false;
    }
    current = std::move(read);
    return true;
}

bool ListInUse::rollStopped()
{
    if (!waiting)
        return false;
    current = std::move(*waiting);
    waiting.reset();
    return true;
}
