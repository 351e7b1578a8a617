#pragma once

#include "platform/FirstFailure.h"
#include "speech/NameQueue.h"
#include "speech/SpeechBounds.h"
#include "speech/SpeechOutput.h"
#include "speech/SpeechServer.h"
#include "speech/SsipConnection.h"
#include "speech/VoiceChoice.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <deque>
#include <optional>

// Speech through speech-dispatcher, in its own protocol over a local socket on this
// object's thread: nothing waits, and every wait for the server has a bound. It
// speaks through the user's running server, never stopping it, or else through a
// private one of its own that ends with it.
class TSpVoice final : public SpeechOutput {
    Q_OBJECT
public:
    enum class Connecting { AtFirstCall, WhenAllowed };

    // WhenAllowed holds every call back until allowConnecting(), so that a server
    // started on the first call does not compete with the window's first frame.
    explicit TSpVoice(Connecting connecting = Connecting::AtFirstCall, Speech::Bounds bounds = {},
                      QObject* parent = nullptr);
    // Cancels this program's queued speech and leaves at once; its own server ends.
    ~TSpVoice() override;

    TSpVoice(const TSpVoice&) = delete;
    TSpVoice& operator=(const TSpVoice&) = delete;

    void allowConnecting();

    void SetVolume(int volume) override;
    void SetRate(int rate) override;
    void Speak(const QString& name, const QString& reading) override;

private:
    enum class Whose { Users, Own };

    void apply(const QByteArray& setting);
    void pump();
    void connectToServer();
    void open(const QString& socket, Whose whose);
    void startOwnServer();
    void setUp();
    void onLost(SsipConnection::Loss loss, const QString& reason);
    void onOwnServerRefused();
    void onEvent(int code, quint64 message);
    // A refused setting is a failure like any other.
    SsipConnection::ReplyHandler refusalOf(const QByteArray& setting);
    void set(const QByteArray& setting);
    void checkVoiceAfterSpeech();
    void handOver(SpokenName name);
    void checkDeadlines();
    void retakeUnfinished();
    void dropConnection();
    // Ends this attempt: what was waiting is reported with the reason, never lost silently.
    void giveUp(const QString& reason, bool replaceOwnServer, QList<SpokenName> alsoLost = {});
    // A lasting state of the session (no sound, no starting allowed): said once a run,
    // with the first name it costs, and the names are let go without a word after that.
    void giveUpQuietlyAfterFirst(FirstFailure& told, const QString& reason);
    // The voice module is gone and the server plays its recorded sentence instead.
    void onlyRecordedMessageLeft();
    // Its own server failed a name: it is replaced, unless it is itself a replacement
    // that has not said a name yet. Whether it was.
    bool ownServerFailed(const QString& reason, QList<SpokenName> alsoLost = {});
    // The module is seen saying names, not its recorded sentence.
    void voiceWorks();
    void report(const QList<SpokenName>& names, const QString& reason);
    void stopStarting();

    bool connectingAllowed;
    Speech::Bounds bounds;
    std::optional<int> volume;
    std::optional<int> rate;
    bool settingsApplied = true;
    std::deque<SpokenName> waiting;
    quint64 stops = 0;

    SsipConnection* connection = nullptr;
    Whose whose = Whose::Users;
    bool ready = false;
    int lossesInARow = 0;
    QString defaultLanguage;
    QByteArray defaultVoiceType;
    std::optional<SynthesisVoice> mandarin;
    NameQueue names;

    OwnSpeechServer ownServer{this};
    // Frozen, not speech-dispatcher, or left without a voice: the rest of the run
    // speaks through a server of this program's own.
    bool usersServerGivenUp = false;
    FirstFailure toldNoSound;
    FirstFailure toldAutoSpawnDisabled;
    FirstFailure toldNoMandarinVoice;
    FirstFailure toldRefusal;
    // Said since the voice module was last seen working; a module that died says
    // its recorded sentence for them.
    QList<SpokenName> saidSinceVoiceCheck;
    // The own server now serving has not said a name yet.
    bool coldServer = false;
    bool replacedSinceLastName = false;
    struct Starting {
        QDeadlineTimer until;
        // Started for this attempt, and has never served.
        bool spawned;
    };
    std::optional<Starting> starting;
    QTimer retryTimer;
    QTimer deadlineTimer;
};
