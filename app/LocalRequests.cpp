#include "app/LocalRequests.h"

#include "app/MessageBoxes.h"
#include "platform/SystemReason.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace LocalRequests {
namespace {

constexpr QByteArrayView Answer = "done\n";

// One connection to the window: a request line, answered at once, or closed.
class Exchange final : public QObject {
public:
    Exchange(LocalSocket* peer, const QByteArray& verb, QObject* context, const std::function<void()>& action)
        : QObject(peer), peer(peer), verb(verb), context(context), action(action)
    {
        boundReading(*peer);
        connect(peer, &LocalSocket::readyRead, this, &Exchange::take);
        connect(peer, &LocalSocket::disconnected, peer, &QObject::deleteLater);
        silence.setSingleShot(true);
        connect(&silence, &QTimer::timeout, this, &Exchange::giveUp);
        silence.start(RequestWait);
    }

private:
    void take()
    {
        if (answered) {
            peer->readAll();
            return;
        }
        const Received received = takeLine(*peer);
        if (received.kind == Received::Kind::Partial)
            return;
        answered = true;
        silence.stop();
        if (received.kind == Received::Kind::Overlong) {
            close();
            return;
        }
        const std::optional<qint64> time = sentAt(received.line, verb);
        if (time && stillWaits(*time) && context) {
            // Answered before it is carried out: what it runs may open a box.
            peer->write(Answer.toByteArray());
            peer->flush();
            // The client looks once more when its time is up, so an answer that has
            // reached it by then is seen, and one that has not is never carried out.
            if (peer->bytesToWrite() == 0 && stillWaits(*time))
                QMetaObject::invokeMethod(context, action, Qt::QueuedConnection);
        }
        peer->disconnectFromServer();
        if (!peer->isConnected())
            peer->deleteLater();
    }

    void giveUp()
    {
        // The line may have come while the window was busy, and this be due first.
        peer->waitForReadyRead(0);
        take();
        if (!answered)
            close();
    }

    void close()
    {
        peer->abort();
        peer->deleteLater();
    }

    LocalSocket* peer;
    QByteArray verb;
    QPointer<QObject> context;
    std::function<void()> action;
    QTimer silence{this};
    bool answered = false;
};

void answer(LocalSocket* peer, const QByteArray& verb, QObject* context, const std::function<void()>& action)
{
    // The socket's mode keeps others out already; the peer's own user id is what counts.
    if (peer->peerUid() != std::optional<uid_t>(::geteuid())) {
        peer->abort();
        peer->deleteLater();
        return;
    }
    new Exchange(peer, verb, context, action);
}

} // namespace

FileLock takeOwnership(const QString& socketPath)
{
    return lockFile(socketPath + u".lock"_s);
}

LocalServer::Listening serve(const QString& socketPath, const QByteArray& verb, QObject* context,
                             const std::function<void()>& action)
{
    // Whatever is at the path was left by an owner that has gone.
    const LocalServer::Listening listening = LocalServer::listen(socketPath, context);
    if (LocalServer* server = listening.server) {
        server->setMaxConnections(MaxConnections, TimeToSpeak);
        QObject::connect(server, &LocalServer::newConnection, server,
                         [verb, context, action](LocalSocket* peer) { answer(peer, verb, context, action); });
    }
    return listening;
}

void tellNotListening(QWidget* window, const Missing& missing, const QString& socketPath, int error)
{
    const QString reason = systemReason(error);
    std::fprintf(stderr, "rollcall: %s: cannot listen on %s: %s\n", missing.inEnglish,
                 QFile::encodeName(socketPath).constData(), reason.toLocal8Bit().constData());
    MessageBoxes::postMessage(window, u"%1：无法在“%2”上等候请求（%3）。"_s.arg(missing.inChinese, socketPath, reason));
}

Sent send(const QString& socketPath, const QByteArray& verb)
{
    const qint64 began = now();
    const qint64 lastMillisecond = began + AnswerWait.count();
    const auto left = [lastMillisecond] { return int(std::max<qint64>(lastMillisecond + 1 - now(), 0)); };
    LocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(left()))
        return Sent::NoListener;
    socket.write(requestLine(verb, began));
    while (!socket.canReadLine() && socket.isConnected() && now() <= lastMillisecond)
        socket.waitForReadyRead(left());
    // An answer sent while this still waited has arrived by now, even one that came
    // just as the time ran out.
    if (!socket.canReadLine())
        socket.waitForReadyRead(0);
    return socket.readLine(Answer.size() + 1) == Answer ? Sent::Answered : Sent::NoAnswer;
}

} // namespace LocalRequests
