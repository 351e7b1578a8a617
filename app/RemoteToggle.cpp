#include "app/RemoteToggle.h"

#include <QAbstractButton>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView Request = "toggle\n";
constexpr QByteArrayView Reply = "pressed\n";
constexpr int ConnectMs = 2000;
constexpr int ReplyMs = 5000;

// The socket's mode keeps others out already; the peer's own user id is what counts.
bool fromThisUser(const QLocalSocket& peer)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(int(peer.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::geteuid();
}

bool answers(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    return probe.waitForConnected(ConnectMs);
}

void serve(QLocalSocket* peer, QAbstractButton* button)
{
    QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    if (!fromThisUser(*peer)) {
        peer->abort();
        return;
    }
    QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, button] {
        if (!peer->canReadLine())
            return;
        if (peer->readLine(Request.size() + 1) == Request) {
            button->click();
            peer->write(Reply.data(), Reply.size());
        }
        peer->disconnectFromServer();
    });
}

} // namespace

namespace RemoteToggle {

QString socketPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u"/rollcall-toggle"_s;
}

void listen(QAbstractButton* button)
{
    // Listening would replace the socket of a window that still answers on it; one
    // that has gone has left only the file.
    const QString path = socketPath();
    if (answers(path))
        return;
    auto* server = new QLocalServer(button);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server, button] {
        while (QLocalSocket* peer = server->nextPendingConnection())
            serve(peer, button);
    });
}

int send()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(ConnectMs)) {
        std::fputs("rollcall --toggle: no rollcall window of this user is running\n", stderr);
        return 1;
    }
    socket.write(Request.data(), Request.size());
    while (!socket.canReadLine() && socket.waitForReadyRead(ReplyMs)) {
    }
    if (socket.readLine(Reply.size() + 1) != Reply) {
        std::fputs("rollcall --toggle: the running rollcall did not answer\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace RemoteToggle
