#pragma once

#include "platform/FileLock.h"
#include "platform/LocalSocket.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

// Requests from another rollcall process of this user, over a local socket in the
// user's runtime directory: `rollcall --toggle` pressing the start button, or a
// second start handing over to the window already open.
//
// A socket is owned by the process that holds the lock on the file beside it. The
// system lets go of a lock when its process ends, however it ends, so a socket file
// left by a window that crashed is never taken for a live one, and no process has
// to wait on the window's thread to find out.
namespace LocalRequests {

// How long a client waits for its answer.
constexpr std::chrono::milliseconds AnswerWait{5000};
// A request older than this when the window gets to it is dropped: its client has
// already said it failed (or is about to), so it must never be carried out late.
constexpr std::chrono::milliseconds FreshFor{4000};

// The lock on `socketPath` + ".lock"; where it cannot be made, no process can own the socket.
FileLock takeOwnership(const QString& socketPath);

// Listens on `socketPath`, which this process owns. Each fresh `verb` request of
// this user is answered at once; `action` runs after that, once the socket's handler
// has returned, and not at all once `context` has gone. Nothing when it cannot listen.
LocalServer* serve(const QString& socketPath, const QByteArray& verb, QObject* context,
                    const std::function<void()>& action);

// The request line, stamped with the time it was sent.
QByteArray requestLine(const QByteArray& verb);
// Whether `line` asks for `verb` and was sent no longer than FreshFor ago.
bool isFreshRequest(const QByteArray& line, const QByteArray& verb);

enum class Sent { Answered, NoListener, NoAnswer };
// Sends the request and waits for its answer; for the client processes.
Sent send(const QString& socketPath, const QByteArray& verb);

} // namespace LocalRequests
