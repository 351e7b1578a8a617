#include "platform/LocalSocket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A server's full queue is asked again this often.
constexpr int RetryMs = 10;
constexpr qsizetype ReadChunk = 64 * 1024;

FileDescriptor streamSocket()
{
    return FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

// False when the path does not fit an address.
bool addressOf(const QByteArray& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

} // namespace

LocalSocket::LocalSocket(QObject* parent) : QObject(parent) {}

LocalSocket::LocalSocket(FileDescriptor connected, QObject* parent) : QObject(parent), socket(std::move(connected))
{
    watch();
}

LocalSocket::~LocalSocket() = default;

void LocalSocket::watch()
{
    readable = new QSocketNotifier(socket.get(), QSocketNotifier::Read, this);
    connect(readable, &QSocketNotifier::activated, this, &LocalSocket::readAvailable);
    writable = new QSocketNotifier(socket.get(), QSocketNotifier::Write, this);
    writable->setEnabled(false);
    connect(writable, &QSocketNotifier::activated, this, &LocalSocket::sendPending);
}

void LocalSocket::connectToServer(const QString& serverPath)
{
    abort();
    path = serverPath;
    socket = streamSocket();
    if (!socket.isOpen()) {
        emit failed(errno);
        return;
    }
    connecting = true;
    tryConnect();
}

int LocalSocket::attemptConnect()
{
    sockaddr_un address{};
    if (!addressOf(QFile::encodeName(path), address))
        return ENAMETOOLONG;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return errno;
    connecting = false;
    watch();
    return 0;
}

void LocalSocket::tryConnect()
{
    if (!connecting)
        return;
    const int error = attemptConnect();
    if (error == EAGAIN || error == EINTR) {
        QTimer::singleShot(RetryMs, this, &LocalSocket::tryConnect);
        return;
    }
    if (error != 0) {
        abort();
        emit failed(error);
        return;
    }
    emit connected();
    if (!pending.isEmpty() && writable)
        writable->setEnabled(true);
}

bool LocalSocket::waitForConnected(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (connecting) {
        const int error = attemptConnect();
        if (error == 0)
            return true;
        if ((error != EAGAIN && error != EINTR) || deadline.hasExpired()) {
            abort();
            return false;
        }
        ::poll(nullptr, 0, RetryMs);
    }
    return isConnected();
}

bool LocalSocket::waitForReadyRead(int ms)
{
    if (!isConnected() || !sendNow())
        return false;
    pollfd ready{socket.get(), POLLIN, 0};
    if (::poll(&ready, 1, ms) <= 0)
        return false;
    const qsizetype before = received.size();
    readAvailable();
    return received.size() > before;
}

void LocalSocket::write(const QByteArray& bytes)
{
    pending.append(bytes);
    if (isConnected() && !pending.isEmpty())
        writable->setEnabled(true);
}

void LocalSocket::flush()
{
    sendNow();
}

bool LocalSocket::sendNow()
{
    while (isConnected() && !pending.isEmpty()) {
        const ssize_t sent = ::send(socket.get(), pending.constData(), size_t(pending.size()), MSG_NOSIGNAL);
        if (sent > 0)
            pending.remove(0, sent);
        else if (errno != EINTR)
            return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

void LocalSocket::sendPending()
{
    // A peer that has gone is told by the read side, which sees the end.
    if (!sendNow())
        pending.clear();
    if (!isConnected() || !pending.isEmpty())
        return;
    writable->setEnabled(false);
    if (closing) {
        close();
        emit disconnected();
    }
}

void LocalSocket::readAvailable()
{
    const qsizetype before = received.size();
    bool ended = false;
    for (;;) {
        const qsizetype at = received.size();
        received.resize(at + ReadChunk);
        const ssize_t got = ::recv(socket.get(), received.data() + at, size_t(ReadChunk), 0);
        received.resize(at + std::max<ssize_t>(got, 0));
        if (got > 0)
            continue;
        // A reset connection has ended as surely as a closed one.
        ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        break;
    }
    if (received.size() > before)
        emit readyRead();
    if (ended && isConnected()) {
        close();
        emit disconnected();
    }
}

QByteArray LocalSocket::readAll()
{
    return std::exchange(received, {});
}

QByteArray LocalSocket::readLine(qsizetype maxSize)
{
    const qsizetype end = received.indexOf('\n');
    const qsizetype length = std::min(end < 0 ? received.size() : end + 1, maxSize);
    QByteArray line = received.left(length);
    received.remove(0, length);
    return line;
}

void LocalSocket::disconnectFromServer()
{
    if (!isConnected())
        return;
    closing = true;
    writable->setEnabled(true);
}

void LocalSocket::abort()
{
    connecting = false;
    close();
}

void LocalSocket::close()
{
    // Either may be the one whose signal is being handled.
    for (QSocketNotifier* notifier : {readable, writable}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    readable = writable = nullptr;
    socket = FileDescriptor();
    closing = false;
    pending.clear();
}

LocalServer* LocalServer::listen(const QString& path, QObject* parent)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    FileDescriptor listening = streamSocket();
    if (!listening.isOpen() || !addressOf(name, address))
        return nullptr;
    ::unlink(name.constData());
    if (::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return nullptr;
    // The runtime directory keeps others out already; the socket itself does too.
    if (::chmod(name.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(listening.get(), SOMAXCONN) != 0) {
        ::unlink(name.constData());
        return nullptr;
    }
    return new LocalServer(std::move(listening), name, parent);
}

LocalServer::LocalServer(FileDescriptor listening, QByteArray name, QObject* parent)
    : QObject(parent), socket(std::move(listening)), path(std::move(name))
{
    auto* incoming = new QSocketNotifier(socket.get(), QSocketNotifier::Read, this);
    connect(incoming, &QSocketNotifier::activated, this, &LocalServer::acceptPending);
}

// Its socket file goes with it, while its owner still holds the lock beside it.
LocalServer::~LocalServer()
{
    ::unlink(path.constData());
}

void LocalServer::acceptPending()
{
    for (;;) {
        FileDescriptor peer(::accept4(socket.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!peer.isOpen())
            return;
        emit newConnection(new LocalSocket(std::move(peer), this));
    }
}
