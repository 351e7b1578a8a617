#pragma once

#include <chrono>

// How long the speech client waits for the server before it gives up on it. Every
// wait has one of these bounds, and none of them blocks the window.
namespace Speech {
using namespace std::chrono_literals;

// A server that has not answered a command in this time is frozen. Generous: a
// server on a loaded machine may take seconds over a line.
inline constexpr std::chrono::milliseconds ReplyBound = 10s;
// A name takes a second or two to say. One that began and has not ended by then
// is not being heard: the server has no sound output.
inline constexpr std::chrono::milliseconds EndBound = 10s;
// The server gives no sign when its voice module dies: it takes names and never
// begins them. Long, because a name may also wait behind another program's speech.
inline constexpr std::chrono::milliseconds BeginBound = 30s;
// Loading the synthesis modules takes seconds on a busy machine.
inline constexpr std::chrono::milliseconds StartBound = 15s;
// A server this program stopped with SIGTERM and that is still there is killed.
inline constexpr std::chrono::milliseconds StopBound = 2s;
// A server this program started ends this long after its last client left.
inline constexpr std::chrono::seconds IdleServerLifetime = 10s;
} // namespace Speech
