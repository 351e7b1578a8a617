#include "speech/SsipConnection.h"

#include "platform/SystemReason.h"
#include "speech/SpeechMessages.h"
#include "speech/SsipCodes.h"

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype ReadBuffer = 256 * 1024;

// The data block of a SPEAK: lines end in CRLF, a line that begins with a dot has
// it doubled, and a line holding only a dot ends the block.
QByteArray dataBlock(const QString& text)
{
    QString flat = text;
    // A name is one line; a NUL or a stray break must not end or split it early.
    for (const QChar breaking : {QChar(u'\0'), QChar(u'\r'), QChar(u'\n')})
        flat.replace(breaking, QChar(u' '));
    QByteArray block = flat.toUtf8();
    if (block.startsWith('.'))
        block.prepend('.');
    return block + "\r\n.\r\n";
}

} // namespace

SsipConnection::SsipConnection(const QString& socketPath, std::chrono::milliseconds replyBound, QObject* parent)
    : QObject(parent)
{
    replyTimer.setSingleShot(true);
    replyTimer.setInterval(replyBound);
    connect(&replyTimer, &QTimer::timeout, this,
            [this, replyBound] { fail(Loss::Broken, SpeechMessages::noAnswer(replyBound)); });
    connect(&socket, &LocalSocket::connected, this, [this] {
        // Another user's server would hear this user's names, and say them as that user.
        if (socket.peerUid() != ::geteuid()) {
            fail(Loss::Refused, SpeechMessages::othersSocket(socket.serverName()));
            return;
        }
        replyTimer.stop();
        emit connected();
        writeNext();
    });
    connect(&socket, &LocalSocket::readyRead, this, &SsipConnection::readReplies);
    // Nothing this user can speak through is there: no socket, a stale one, one in a
    // folder barred to this user or a path too long.
    connect(&socket, &LocalSocket::failed, this, [this](int error) {
        fail(Loss::Refused, SpeechMessages::cannotReach(socket.serverName(), systemReason(error)));
    });
    connect(&socket, &LocalSocket::disconnected, this, [this] { fail(Loss::Closed, SpeechMessages::closedByServer()); });
    // A server too busy to accept is bounded like one too busy to answer.
    replyTimer.start();
    // What a server says is taken as it comes; a peer that sends more than that
    // waits, and the reader's own bounds end it.
    socket.setReadBufferSize(ReadBuffer);
    socket.connectToServer(socketPath);
}

SsipConnection::~SsipConnection()
{
    close();
}

void SsipConnection::close()
{
    if (!gone)
        sayGoodbye();
    shutDown();
}

// The server keeps a departed client's queued names and says them later: they are
// cancelled first. A server reading a SPEAK's text would say the goodbye itself, so
// that text is ended before it, empty.
void SsipConnection::sayGoodbye()
{
    if (!socket.isConnected())
        return;
    socket.write(inDataBlock ? "\r\n.\r\nCANCEL self\r\nQUIT\r\n" : "CANCEL self\r\nQUIT\r\n");
    socket.flush();
}

void SsipConnection::shutDown()
{
    gone = true;
    replyTimer.stop();
    commands.clear();
    socket.abort();
}

void SsipConnection::send(const QByteArray& command, ReplyHandler handler)
{
    commands.push_back({command + "\r\n", std::move(handler)});
    writeNext();
}

void SsipConnection::speak(const QString& text, ReplyHandler handler)
{
    send("SPEAK", [this, block = dataBlock(text), handler = std::move(handler)](const SsipMessage& reply) {
        if (reply.code != Ssip::ReceivingData) {
            handler(reply);
            return;
        }
        // The data must follow at once, ahead of anything queued meanwhile.
        commands.push_front({block, handler});
        writeNext();
    });
}

void SsipConnection::writeNext()
{
    if (gone || awaitingReply || commands.empty() || !socket.isConnected())
        return;
    awaitingReply = true;
    inDataBlock = commands.front().bytes == "SPEAK\r\n";
    socket.write(commands.front().bytes);
    replyTimer.start();
}

void SsipConnection::readReplies()
{
    reader.append(socket.readAll());
    while (!gone) {
        std::optional<SsipMessage> message = reader.next();
        if (!message)
            return;
        if (message->code == 0) {
            fail(Loss::Broken, SpeechMessages::notTheProtocol());
            return;
        }
        if (message->isEvent()) {
            bool numeric = false;
            const quint64 id = message->data.isEmpty() ? 0 : message->data.first().toULongLong(&numeric);
            // Only the events asked for: another kind (PAUSE, RESUME, an index mark)
            // must never stand in for a name's BEGIN or END.
            const bool asked = message->code == Ssip::EventBegin || message->code == Ssip::EventEnd
                               || message->code == Ssip::EventCancel;
            if (numeric && asked)
                emit event(message->code, id);
            continue;
        }
        if (!awaitingReply) {
            fail(Loss::Broken, SpeechMessages::notTheProtocol());
            return;
        }
        awaitingReply = false;
        // Its text goes out next, ahead of anything else, whole.
        inDataBlock = false;
        replyTimer.stop();
        const ReplyHandler handler = std::move(commands.front().handler);
        commands.pop_front();
        if (handler)
            handler(*message);
        writeNext();
    }
}

void SsipConnection::fail(Loss loss, const QString& reason)
{
    if (gone)
        return;
    // A server that does not answer may still be listening; one that is gone is not.
    if (loss == Loss::Broken)
        sayGoodbye();
    shutDown();
    emit lost(loss, reason);
}
