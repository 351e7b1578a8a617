#pragma once

#include "speech/SpeechOutput.h"
#include "speech/SpeechServer.h"
#include "speech/SsipConnection.h"
#include "speech/VoiceChoice.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <deque>
#include <map>
#include <optional>

// Speech through speech-dispatcher, in its own protocol over a local socket on this
// object's thread: nothing waits, and every wait for the server has a bound. It
// attaches to the user's running server, or starts one of its own when none runs.
class TSpVoice final : public SpeechOutput {
    Q_OBJECT
public:
    enum class Connecting { AtFirstCall, WhenAllowed };

    // WhenAllowed holds every call back until allowConnecting(), so that a server
    // started on the first call does not compete with the window's first frame.
    explicit TSpVoice(Connecting connecting = Connecting::AtFirstCall, QObject* parent = nullptr);
    // Cancels this program's queued speech and leaves at once, whatever the server does;
    // a server of its own that still holds one of its names is stopped.
    ~TSpVoice() override;

    TSpVoice(const TSpVoice&) = delete;
    TSpVoice& operator=(const TSpVoice&) = delete;

    void allowConnecting();

    void SetVolume(int volume) override;
    void SetRate(int rate) override;
    void Speak(const QString& name, const QString& reading) override;

private:
    struct Name {
        QString shown;
        QString spoken;
        bool mandarin = false;
        int handOvers = 0;
    };
    struct InFlight {
        Name name;
        // Once it is the first of this program's names the server has yet to say.
        std::optional<QDeadlineTimer> mustBegin;
        std::optional<QDeadlineTimer> mustEnd;
    };

    void apply(const QByteArray& setting);
    void pump();
    void connectToServer();
    void setUp();
    void onLost(SsipConnection::Loss loss, const QString& reason);
    void onRefused();
    void onEvent(int code, quint64 message);
    void handOver(Name name);
    void registered(quint64 message, Name name);
    void checkDeadlines();
    void timeFirstUnbegun();
    void retakeUnfinished();
    void dropConnection();
    // Ends this attempt: what was waiting is reported with the reason, never lost silently.
    void giveUp(const QString& reason, bool replaceOwnServer);
    void report(const QList<Name>& names, const QString& reason);
    void stopStarting();

    bool connectingAllowed;
    std::optional<int> volume;
    std::optional<int> rate;
    bool settingsApplied = true;
    std::deque<Name> waiting;

    SsipConnection* connection = nullptr;
    bool ready = false;
    int lossesInARow = 0;
    QString defaultLanguage;
    std::optional<SynthesisVoice> mandarin;
    // Sent, and not yet given an id by the server.
    std::deque<Name> handing;
    // Per connection: message ids are the server's, and a new server counts anew.
    std::map<quint64, InFlight> inFlight;
    std::map<quint64, int> earlyEvents;

    SpeechServerProcess server{this};
    struct Starting {
        QDeadlineTimer until;
        bool spawned;
    };
    std::optional<Starting> starting;
    QTimer retryTimer;
    QTimer deadlineTimer;
};
