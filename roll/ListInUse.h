#pragma once

#include "roll/NameList.h"
#include "roll/RollCycle.h"

#include <optional>

// The list the roll goes through. A list read while the roll runs waits for the
// stop, so that one roll goes through one list; an empty list is never taken, so
// the names last read stay in use.
class ListInUse {
public:
    const NameList& names() const { return current; }

    // Whether the list was taken now (rather than kept for the stop, or refused).
    bool offer(NameList read, RollCycle::State roll);
    // The roll has stopped: a list that waited for it is taken now, and says so.
    bool rollStopped();

private:
    NameList current;
    std::optional<NameList> waiting;
};
