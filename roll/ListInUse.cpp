#include "roll/ListInUse.h"

void ListInUse::offer(NameList read, RollCycle::State roll)
{
    if (read.lineCount() == 0)
        return;
    if (roll == RollCycle::State::Rolling)
        waiting = std::move(read);
    else
        current = std::move(read);
}

void ListInUse::rollStopped()
{
    if (!waiting)
        return;
    current = std::move(*waiting);
    waiting.reset();
}
