#pragma once

#include "platform/LocalSocket.h"
#include "speech/SsipReader.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>

// One connection to a speech-dispatcher server, on the caller's thread: commands go
// out one at a time, each answered within the reply bound or the link counts as
// lost. Nothing here ever blocks.
class SsipConnection final : public QObject {
    Q_OBJECT
public:
    using ReplyHandler = std::function<void(const SsipMessage&)>;
    // Refused: no server of this user's can be reached there, whatever the reason.
    // Closed: the server went away. Broken: it does not answer within the bound, or
    // answers with something that is not SSIP.
    enum class Loss { Refused, Closed, Broken };

    SsipConnection(const QString& socketPath, std::chrono::milliseconds replyBound, QObject* parent = nullptr);
    ~SsipConnection() override;

    SsipConnection(const SsipConnection&) = delete;
    SsipConnection& operator=(const SsipConnection&) = delete;

    // Queued behind the commands not yet answered; the handler sees the reply.
    void send(const QByteArray& command, ReplyHandler handler);
    // Text to speak, with the data block that follows SPEAK; the handler sees the
    // reply to the whole (225 with the message id, or a refusal).
    void speak(const QString& text, ReplyHandler handler);
    // Cancels what this client still has queued and says goodbye, without waiting.
    // Nothing is handled or told after it, so it may be called from any handler.
    void close();

signals:
    void connected();
    // BEGIN, END, CANCEL of a message of this client.
    void event(int code, quint64 message);
    void lost(SsipConnection::Loss loss, const QString& reason);

private:
    struct Command {
        QByteArray bytes;
        ReplyHandler handler;
    };
    void writeNext();
    void readReplies();
    void fail(Loss loss, const QString& reason);
    void sayGoodbye();
    void shutDown();

    LocalSocket socket;
    SsipReader reader;
    std::deque<Command> commands;
    bool awaitingReply = false;
    // The server may be reading a SPEAK's text: whatever follows is spoken until a
    // line holding a lone dot.
    bool inDataBlock = false;
    bool gone = false;
    QTimer replyTimer;
};
