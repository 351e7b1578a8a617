#pragma once

#include "speech/SpeechOutput.h"

#include <memory>
#include <thread>

namespace Speech {
struct Queue;
}

// Speech through speech-dispatcher. Connecting may have to start the server, which
// takes about a second, so every call is handed to a worker thread that connects on
// first use and then carries out the calls in order. Failures come back through
// failed() on the thread that owns this object.
class TSpVoice final : public SpeechOutput {
    Q_OBJECT
public:
    enum class Connecting { AtFirstCall, WhenAllowed };

    // WhenAllowed holds every call back until allowConnecting(), so that a server
    // started on the first call does not compete with the window's first frame.
    explicit TSpVoice(Connecting connecting = Connecting::AtFirstCall, QObject* parent = nullptr);
    // Cancels this program's queued speech and closes the connection. A server that
    // no longer answers is left behind rather than allowed to hold up the exit.
    ~TSpVoice() override;

    TSpVoice(const TSpVoice&) = delete;
    TSpVoice& operator=(const TSpVoice&) = delete;

    void allowConnecting();

    void SetVolume(int volume) override;
    void SetRate(int rate) override;
    void Speak(const QString& text) override;

private:
    std::shared_ptr<Speech::Queue> queue;
    std::thread worker;
};
