#pragma once

#include "SpeechOutput.h"

#include <memory>
#include <thread>

// Speech through speech-dispatcher. Connecting may have to start the server, which
// takes about a second, so every call is handed to a worker thread that connects on
// first use (attaching to a running server or starting one) and then carries out
// the calls in order. A failed connection drops what was waiting and is reported;
// the next call tries again.
class TSpVoice final : public SpeechOutput {
    Q_OBJECT
public:
    explicit TSpVoice(QObject* parent = nullptr);
    // Cancels this program's queued speech and closes the connection. A server that
    // no longer answers is left behind rather than allowed to hold up the exit.
    ~TSpVoice() override;

    TSpVoice(const TSpVoice&) = delete;
    TSpVoice& operator=(const TSpVoice&) = delete;

    void SetVolume(int volume) override;
    void SetRate(int rate) override;
    void Speak(const QString& text) override;

    struct Queue;

private:
    std::shared_ptr<Queue> queue;
    std::thread worker;
};
