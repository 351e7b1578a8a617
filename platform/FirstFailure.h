#pragma once

#include <utility>

// A lasting fault is told once, with the first thing it costs, not at every turn;
// once things work again, the next fault is news again.
class FirstFailure {
public:
    // True the first time only, until cleared.
    bool tell() { return !std::exchange(told, true); }
    void clear() { told = false; }
    bool isTold() const { return told; }

private:
    bool told = false;
};
