#pragma once

#include "speech/Utterances.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <variant>

class TSpVoice;

namespace Speech {

struct SetVolume {
    int volume;
};
struct SetRate {
    int rate;
};
struct Say {
    QString text;
};
using Request = std::variant<SetVolume, SetRate, Say>;

// A name handed over must begin to sound within this time once it is the server's
// next; espeak-ng begins within a fraction of a second, even on a loaded machine.
inline constexpr std::chrono::seconds BeginBound{5};

// What the window's thread, the worker and the library's event thread share. The
// worker may outlive the TSpVoice by a little when a server hangs at exit.
struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Request> requests;
    Utterances utterances;
    bool connectingAllowed = true;
    bool stopping = false;
    bool finished = false;
    TSpVoice* owner = nullptr;

    Queue() : utterances(BeginBound) {}

    // Hands a failure to the owner's thread; the signal is emitted there, never here.
    void report(const QString& message);
};

} // namespace Speech
