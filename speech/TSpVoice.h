#pragma once

#include "SpeechOutput.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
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
    // Cancels this program's queued speech and closes the connection.
    ~TSpVoice() override;

    TSpVoice(const TSpVoice&) = delete;
    TSpVoice& operator=(const TSpVoice&) = delete;

    void SetVolume(int volume) override;
    void SetRate(int rate) override;
    void Speak(const QString& text) override;

private:
    struct Connection;
    // A call to carry out on a connection; false when the server refused it.
    using Call = std::function<bool(const Connection&)>;

    void enqueue(Call call);
    void run();
    void carryOut(const Call& call);
    bool connect();
    void disconnect();

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Call> pending;
    bool stopping = false;

    // Touched by the worker thread only.
    std::unique_ptr<Connection> connection;
    QString defaultLanguage;

    std::thread worker;
};
