#pragma once

#include "app/RequestLine.h"
#include "platform/FileLock.h"
#include "platform/LocalSocket.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QWidget;

// Requests from another rollcall process of this user, over a local socket in the
// user's runtime directory: `rollcall --toggle` pressing the start button, or a
// second start handing over to the window already open.
//
// A socket is owned by the process that holds the lock on the file beside it. The
// system lets go of a lock when its process ends, however it ends, so a socket file
// left by a window that crashed is never taken for a live one, and no process has
// to wait on the window's thread to find out.
namespace LocalRequests {

// A client sends its request as soon as it has connected; a connection that has not
// sent a whole line by then is closed, so that idle ones never pile up.
constexpr std::chrono::milliseconds RequestWait{1000};
// Connections served at once; the rest wait in the queue. A request is answered at
// once, so more are a crowd, which would take the descriptors the window needs for
// its own files.
constexpr int MaxConnections = 8;
// A client writes its line as soon as it is connected; one that has said nothing by
// then gives way to those waiting behind it.
constexpr std::chrono::milliseconds TimeToSpeak{25};

// The lock on `socketPath` + ".lock"; where it cannot be made, no process can own the socket.
FileLock takeOwnership(const QString& socketPath);

// Listens on `socketPath`, which this process owns. Each fresh `verb` request of
// this user is answered at once; `action` runs after that, once the socket's handler
// has returned, and not at all once `context` has gone.
LocalServer::Listening serve(const QString& socketPath, const QByteArray& verb, QObject* context,
                             const std::function<void()>& action);

// What cannot be done where a socket cannot listen, in the words of a message box
// and of standard error.
struct Missing {
    QString inChinese;
    const char* inEnglish;
};
// Tells it on standard error at once, and in a message box once the running handler
// has returned.
void tellNotListening(QWidget* window, const Missing& missing, const QString& socketPath, int error);

enum class Sent { Answered, NoListener, NoAnswer };
// Sends the request and waits for its answer, AnswerWait in all; for the client processes.
Sent send(const QString& socketPath, const QByteArray& verb);

} // namespace LocalRequests
