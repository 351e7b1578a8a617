#pragma once

#include "speech/NameQueue.h"
#include "speech/SsipConnection.h"
#include "speech/VoiceChoice.h"

#include <QObject>

#include <chrono>
#include <optional>

// One connection to a speech server set up to say names: the client's name, the
// events asked for, the server's own voices found out, the volume and rate the
// program set. Each name gets the voice of its language. Every setting the server
// refuses is told, as a failure: a name said with another voice is said wrong.
class VoiceSession final : public QObject {
    Q_OBJECT
public:
    VoiceSession(const QString& socket, std::chrono::milliseconds replyBound, std::optional<int> volume,
                 std::optional<int> rate, QObject* parent = nullptr);
    // Cancels what it has queued and leaves, without waiting.
    ~VoiceSession() override;

    VoiceSession(const VoiceSession&) = delete;
    VoiceSession& operator=(const VoiceSession&) = delete;

    void set(const QByteArray& setting);
    // Nothing is handled or told after it, so it may be called from any handler.
    void close() { connection.close(); }
    // Whether the server has a voice that says this name right.
    bool canSay(const SpokenName& name) const { return !name.mandarin || mandarin; }
    // Its voice first, then the text; the handler sees the reply to the text.
    void say(const SpokenName& name, SsipConnection::ReplyHandler handler);
    // Asks whether the module says names or only its recorded sentence; only once
    // nothing of this client's is being said: a voice list asked for during a name
    // makes the server break the name off and say it again.
    void checkVoice();

signals:
    void ready();
    void event(int code, quint64 message);
    void lost(SsipConnection::Loss loss, const QString& reason);
    void settingRefused(const QString& reason);
    // No event tells that a name went to the dummy module; its voice list does, once
    // the server has chosen that module for want of the real one.
    void onlyDummyVoice();
    void voiceWorks();

private:
    void setUp(std::optional<int> volume, std::optional<int> rate);
    void takeVoices(const SsipMessage& reply);

    SsipConnection connection;
    QString defaultLanguage;
    QByteArray defaultVoiceType;
    std::optional<SynthesisVoice> mandarin;
};
