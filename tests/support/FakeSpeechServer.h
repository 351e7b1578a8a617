#pragma once

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLocalSocket;

// A speech-dispatcher stand-in that speaks SSIP on a unix socket of its own, records
// what its clients ask, and misbehaves as the test tells it to. It runs on the test's
// thread: everything it does happens while the test waits in the event loop.
class FakeSpeechServer {
public:
    // A message the server queued, with the settings of its connection at the time
    // (voice empty: no synthesis voice was chosen).
    struct Spoken {
        int id = 0;
        QString text;
        QString language;
        QString voice;
        bool begun = false;
        bool ended = false;
    };

    // Listens on a socket of its own, or on the one given.
    explicit FakeSpeechServer(const QString& socketPath = {});
    ~FakeSpeechServer();

    FakeSpeechServer(const FakeSpeechServer&) = delete;
    FakeSpeechServer& operator=(const FakeSpeechServer&) = delete;

    QString socketPath() const;

    // Listens as a new server in place of any before it: message ids count from 1
    // again, the records are emptied, and it answers at once and speaks normally.
    bool start();
    // Dies as a killed server does: every connection closes at once, and the socket
    // file stays behind, refusing connections.
    void stop();

    // Lines received from now on are never answered; connections are still accepted.
    void freeze();
    // Every line received from now on is answered that long after it arrived.
    void answerLate(std::chrono::milliseconds delay);

    // Another program's message is being spoken: ours wait, unbegun, until released.
    void holdSpeech();
    void releaseSpeech();
    // What "spd-say -C" does: every message is cancelled, begun or not.
    void cancelFromAnotherClient();
    // As a server without sound output: each message begins and never ends.
    void beginWithoutEnding();
    // Every message's text is answered with an error instead of being queued.
    void refuseNames();
    // As a server whose voice module died: it speaks with the dummy module, and lists
    // only that module's voice.
    void loseVoiceModule();
    // Lists English voices only, as a server without espeak-ng's Mandarin voices.
    void offerNoMandarinVoice();
    // Answers "SET self <setting> …" with an error.
    void refuseSetting(const QString& setting);
    // Sends every client event lines without end, as a program that is not a speech
    // server (or one gone mad) may.
    void flood();

    // The commands of each connection (the text after SPEAK is not a command), in the
    // order the connections were made.
    QList<QStringList> commands() const;
    // The commands that came while one of the same client's messages was being spoken.
    QStringList commandsWhileSpeaking() const;
    int openConnections() const;
    QList<Spoken> spoken() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Line {
        QString text;
        bool isMessage;
        std::optional<Clock::time_point> due;
    };
    struct Client {
        int id;
        QLocalSocket* socket;
        QStringList commands;
        QByteArray received;
        std::optional<QStringList> message;
        std::deque<Line> unanswered;
        QTimer answerTimer;
        QString language;
        QString voice;
        QStringList notified;
        QStringList whileSpeaking;
    };
    struct Message {
        Spoken spoken;
        Client* owner;
    };

    void accept();
    void receive(Client& client);
    void answerDue(Client& client);
    void answer(Client& client, const QString& command);
    void queue(Client& client, const QString& text);
    void speakNext();
    void endSpeaking();
    void cancel(const std::function<bool(const Message&)>& which);
    void notify(const Message& message, const char* code, const char* event, const QString& kind);
    void close(Client& client);

    QTemporaryDir directory;
    QString givenSocketPath;
    QLocalServer server;
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<Message> messages;
    // Ids of the messages not yet finished, in the order they are spoken; the first
    // is being spoken once it has begun.
    std::deque<int> speechQueue;
    QTimer endTimer;
    bool frozen = false;
    std::chrono::milliseconds delay{0};
    bool held = false;
    bool ending = true;
    bool refusing = false;
    bool voiceModuleLost = false;
    bool mandarinOffered = true;
    QString refusedSetting;
    QTimer floodTimer;
};
