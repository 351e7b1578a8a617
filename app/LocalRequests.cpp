#include "app/LocalRequests.h"

#include <QFile>
#include <QPointer>

#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace LocalRequests {
namespace {

constexpr QByteArrayView Answer = "done\n";
constexpr qint64 MaxLine = 64;
constexpr int ConnectMs = 2000;

// Shared by every process of the machine, and never set back.
qint64 monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The socket's mode keeps others out already; the peer's own user id is what counts.
bool fromThisUser(const LocalSocket& peer)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(peer.descriptor(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::geteuid();
}

void answer(LocalSocket* peer, const QByteArray& verb, QObject* context, const std::function<void()>& action)
{
    QObject::connect(peer, &LocalSocket::disconnected, peer, &QObject::deleteLater);
    if (!fromThisUser(*peer)) {
        peer->abort();
        peer->deleteLater();
        return;
    }
    QObject::connect(peer, &LocalSocket::readyRead, peer, [peer, verb, context = QPointer(context), action] {
        if (!peer->canReadLine()) {
            if (peer->bytesAvailable() > MaxLine) {
                peer->abort();
                peer->deleteLater();
            }
            return;
        }
        if (isFreshRequest(peer->readLine(MaxLine + 1), verb) && context) {
            // Answered before it is carried out: what it runs may open a box.
            peer->write(Answer.toByteArray());
            peer->flush();
            QMetaObject::invokeMethod(context, action, Qt::QueuedConnection);
        }
        peer->disconnectFromServer();
    });
}

} // namespace

FileLock takeOwnership(const QString& socketPath)
{
    return lockFile(socketPath + u".lock"_s);
}

LocalServer* serve(const QString& socketPath, const QByteArray& verb, QObject* context,
                   const std::function<void()>& action)
{
    // Whatever is at the path was left by an owner that has gone.
    LocalServer* server = LocalServer::listen(socketPath, context);
    if (server)
        QObject::connect(server, &LocalServer::newConnection, server,
                         [verb, context, action](LocalSocket* peer) { answer(peer, verb, context, action); });
    return server;
}

QByteArray requestLine(const QByteArray& verb)
{
    return verb + ' ' + QByteArray::number(monotonicMs()) + '\n';
}

bool isFreshRequest(const QByteArray& line, const QByteArray& verb)
{
    const QList<QByteArray> parts = line.chopped(line.endsWith('\n') ? 1 : 0).split(' ');
    bool isNumber = false;
    const qint64 sentAt = parts.size() == 2 ? parts[1].toLongLong(&isNumber) : 0;
    const qint64 age = monotonicMs() - sentAt;
    return isNumber && parts[0] == verb && age >= 0 && age <= FreshFor.count();
}

Sent send(const QString& socketPath, const QByteArray& verb)
{
    LocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(ConnectMs))
        return Sent::NoListener;
    socket.write(requestLine(verb));
    const qint64 deadline = monotonicMs() + AnswerWait.count();
    while (!socket.canReadLine() && monotonicMs() < deadline && socket.waitForReadyRead(int(deadline - monotonicMs()))) {
    }
    return socket.readLine(Answer.size() + 1) == Answer ? Sent::Answered : Sent::NoAnswer;
}

} // namespace LocalRequests
