#pragma once

#include "speech/LossReport.h"
#include "speech/NameQueue.h"
#include "speech/ServerLife.h"
#include "speech/SpeechBounds.h"
#include "speech/SpeechServer.h"
#include "speech/SsipConnection.h"
#include "speech/VoiceSession.h"

#include <QTimer>

#include <chrono>
#include <optional>

// The connection the names go over, to the server ServerLife chooses: opened, given
// the volume and rate, retried while a server of this program's own starts, and
// dropped and replaced as that server's life goes. The names themselves are the
// voice's: it is told when they are to wait for the next connection, and when to
// give up on what waits.
class ServerLink final : public QObject {
    Q_OBJECT
public:
    explicit ServerLink(Speech::Bounds bounds, QObject* parent = nullptr);
    // Cancels this program's queued speech and leaves at once; its own server ends.
    ~ServerLink() override;

    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    bool isReady() const { return sessionReady; }
    // No connection is open or being opened, and no server of its own is starting.
    bool idle() const { return !session && life.phase() != ServerLife::Phase::Starting; }
    // A setting has not reached a server yet.
    bool settingsPending() const { return !settingsApplied; }

    // Kept for every later server, and sent to the one connected now.
    void setVolume(int value);
    void setRate(int value);

    // Something waits for a server.
    void connectToServer();
    // Ends this attempt: no connection, nothing starting, and its own server ended
    // for a new one if told.
    void end(bool replaceOwnServer);

    // A name began: the bound for the next names to begin in, if that changes now.
    std::optional<std::chrono::milliseconds> nameBegun();
    void nameOverdue(NameQueue::Overdue which, std::chrono::milliseconds bound);
    // The names the dummy module said in place of the voice go with the rest.
    void onlyDummyVoice(QList<SpokenName> saidByIt);

signals:
    void opened(VoiceSession* session, std::chrono::milliseconds beginBound);
    void ready();
    void event(int code, quint64 message);
    void settingRefused(const QString& reason);
    void dummyVoiceFound();
    void voiceWorks();
    // Before it is replaced: what it had not finished waits for the next one.
    void connectionLost();
    // Choose a server again, if anything waits for one.
    void resume();
    void givingUp(const QString& reason, bool replaceOwnServer, const QList<SpokenName>& alsoLost);
    void lastingFault(LossReport::Lasting fault, const QString& reason);

private:
    void apply(const QByteArray& setting);
    void carryOut(const ServerLife::Step& step, QList<SpokenName> alsoLost = {});
    void open();
    void startOwnServer();
    void onReady();
    void onLost(SsipConnection::Loss loss, const QString& reason);
    void drop();

    Speech::Bounds bounds;
    std::optional<int> volume;
    std::optional<int> rate;
    bool settingsApplied = true;
    VoiceSession* session = nullptr;
    bool sessionReady = false;
    ServerLife life;
    OwnSpeechServer ownServer{this};
    QTimer retryTimer;
};
