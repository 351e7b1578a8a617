#pragma once

#include "platform/LocalSocket.h"

#include <QByteArray>

#include <chrono>
#include <optional>

// The line a client of LocalRequests sends, and how the window takes it from the
// connection: a verb and the time its client began to wait.
namespace LocalRequests {

// How long a client waits for its answer, from the moment it begins: connecting
// counts too. A request is carried out only where its answer reached the client
// within that time, so a client that has said it failed is never proved wrong.
constexpr std::chrono::milliseconds AnswerWait{5000};
// Far longer than any request; a connection that sends more without a line's end is closed.
constexpr qsizetype MaxLine = 64;

// The requests' clock, in milliseconds: shared by every process of the machine, and never set back.
qint64 now();
// The request line, stamped with the time its client began to wait.
QByteArray requestLine(const QByteArray& verb, qint64 sentAt);
// When the client of `line` began to wait, if the line is a request for `verb`
// exactly as requestLine() writes it.
std::optional<qint64> sentAt(const QByteArray& line, const QByteArray& verb);
// Whether a client that began to wait at `sentAt` still waits.
bool stillWaits(qint64 sentAt);
// Whether `line` asks for `verb`, and its client still waits.
bool isFreshRequest(const QByteArray& line, const QByteArray& verb);

// Keeps no more of what a request connection sends than one request line can be,
// so that an overlong line never gathers.
void boundReading(LocalSocket& peer);
// What a request connection has sent so far.
struct Received {
    enum class Kind { Partial, Line, Overlong } kind;
    QByteArray line; // of a Line, with its end
};
Received takeLine(LocalSocket& peer);

} // namespace LocalRequests
