#pragma once

#include <chrono>

// How long the speech client waits for the server before it gives up on it. Every
// wait has one of these bounds, and none of them blocks the window. Tests pass
// shorter ones, so that they wait seconds where the program waits tens of them.
namespace Speech {
using namespace std::chrono_literals;

struct Bounds {
    // A server that has not answered a command in this time is frozen. Generous: a
    // server on a loaded machine may take seconds over a line.
    std::chrono::milliseconds reply = 10s;
    // A name takes a second or two to say. One that began and has not ended by then
    // is not being heard: the server has no sound output. Longer names get longer.
    std::chrono::milliseconds end = 10s;
    // The server gives no sign when its voice module dies: it takes names and never
    // begins them. On a server others use, another program's speech may be ahead.
    std::chrono::milliseconds beginShared = 30s;
    // On rollcall's own server nothing is ever ahead of its names.
    std::chrono::milliseconds beginOwn = 3s;
    // The first name on a server just started waits for its voice module to open the
    // sound output and load its dictionary: seconds more on a loaded machine.
    std::chrono::milliseconds beginCold = 15s;
    // Loading the synthesis modules takes seconds on a busy machine.
    std::chrono::milliseconds start = 15s;
};

// A server this program started ends this long after its last client left, if this
// program has not ended it first.
inline constexpr std::chrono::seconds IdleServerLifetime = 10s;
} // namespace Speech
