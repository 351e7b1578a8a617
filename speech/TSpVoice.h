#pragma once

#include "platform/FirstFailure.h"
#include "speech/NameQueue.h"
#include "speech/ServerLife.h"
#include "speech/SpeechBounds.h"
#include "speech/SpeechOutput.h"
#include "speech/SpeechServer.h"
#include "speech/SsipConnection.h"

#include <QTimer>

#include <deque>
#include <optional>

class VoiceSession;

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
    void apply(const QByteArray& setting);
    void pump();
    void connectToServer();
    void carryOut(const ServerLife::Step& step, QList<SpokenName> alsoLost = {});
    void open(const QString& socket);
    void startOwnServer();
    void onReady();
    void onEvent(int code, quint64 message);
    void onLost(SsipConnection::Loss loss, const QString& reason);
    void onSettingRefused(const QString& reason);
    void handOver(SpokenName name);
    void checkDeadlines();
    void giveUpOverdue(NameQueue::Overdue overdue);
    void retakeUnfinished();
    void dropConnection();
    // Ends this attempt: what was waiting is reported with the reason, never lost silently.
    void giveUp(const QString& reason, bool replaceOwnServer, QList<SpokenName> alsoLost = {});
    // A lasting state of the session (no sound, no starting allowed, a setting the
    // server refuses): said once, with the first name it costs, and the names are let
    // go without a word after that.
    void giveUpQuietlyAfterFirst(FirstFailure& told, const QString& reason);
    void report(const QList<SpokenName>& names, const QString& reason);
    void stopStarting();

    bool connectingAllowed;
    Speech::Bounds bounds;
    std::optional<int> volume;
    std::optional<int> rate;
    bool settingsApplied = true;
    std::deque<SpokenName> waiting;
    quint64 stops = 0;

    VoiceSession* session = nullptr;
    bool ready = false;
    NameQueue names;
    // Said since the voice module was last seen working; a module that died says
    // its recorded sentence for them.
    QList<SpokenName> saidSinceVoiceCheck;
    bool checkingOverdueVoice = false;

    ServerLife life;
    OwnSpeechServer ownServer{this};
    FirstFailure toldNoSound;
    FirstFailure toldAutoSpawnDisabled;
    FirstFailure toldNoMandarinVoice;
    FirstFailure toldRefusal;
    QTimer retryTimer;
    QTimer deadlineTimer;
};
