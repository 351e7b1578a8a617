#pragma once

#include "speech/LossReport.h"
#include "speech/NameHandOver.h"
#include "speech/ServerLink.h"
#include "speech/SpeechBounds.h"
#include "speech/SpeechOutput.h"

#include <deque>

// Speech through speech-dispatcher, in its own protocol over a local socket on this
// object's thread: nothing waits, and every wait for the server has a bound. It
// speaks through the user's running server, never stopping it, or else through a
// private one of its own that ends with it. Destroyed, it cancels this program's
// queued speech and leaves at once.
class TSpVoice final : public SpeechOutput {
    Q_OBJECT
public:
    enum class Connecting { AtFirstCall, WhenAllowed };

    // WhenAllowed holds every call back until allowConnecting(), so that a server
    // started on the first call does not compete with the window's first frame.
    explicit TSpVoice(Connecting connecting = Connecting::AtFirstCall, Speech::Bounds bounds = {},
                      QObject* parent = nullptr);

    TSpVoice(const TSpVoice&) = delete;
    TSpVoice& operator=(const TSpVoice&) = delete;

    void allowConnecting();

    void SetVolume(int volume) override;
    void SetRate(int rate) override;
    void Speak(const QString& name, const QString& reading) override;

private:
    void pump();
    // The connection is gone: its unfinished names wait for the next one.
    void retakeUnfinished();
    // Ends this attempt: what was waiting is reported with the reason, never lost silently.
    void giveUp(const QString& reason, bool replaceOwnServer, const QList<SpokenName>& alsoLost);
    // Said once, with the first name it costs.
    void giveUpQuietlyAfterFirst(LossReport::Lasting fault, const QString& reason);
    QList<SpokenName> endAttempt(bool replaceOwnServer);

    bool connectingAllowed;
    std::deque<SpokenName> waiting;
    quint64 stops = 0;

    // Children as well as members: the session stays in this object's tree.
    LossReport losses;
    NameHandOver names;
    // Destroyed first: nothing of its session's reaches the parts above.
    ServerLink link;
};
