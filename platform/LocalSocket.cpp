#include "platform/LocalSocket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A server's full queue is asked again this often.
constexpr int RetryMs = 10;
// Read at a time: a peer that sends without pause must not keep the event loop to itself.
constexpr qsizetype ReadChunk = 64 * 1024;
// Out of descriptors, a server waits this long before it accepts again.
constexpr int DescriptorsWaitMs = 100;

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

// What poll() is given: what is left of the deadline, and -1 for none.
int pollTimeout(const QDeadlineTimer& deadline)
{
    return deadline.isForever() ? -1 : int(std::min<qint64>(deadline.remainingTime(), INT_MAX));
}

} // namespace

LocalSocket::LocalSocket(QObject* parent) : QObject(parent)
{
    attempt.setSingleShot(true);
    connect(&attempt, &QTimer::timeout, this, &LocalSocket::tryConnect);
}

LocalSocket::LocalSocket(FileDescriptor connected, QObject* parent) : LocalSocket(parent)
{
    socket = std::move(connected);
    watch();
}

LocalSocket::~LocalSocket()
{
    abort();
}

void LocalSocket::watch()
{
    readable = new QSocketNotifier(socket.get(), QSocketNotifier::Read, this);
    readable->setEnabled(!bufferFull());
    connect(readable, &QSocketNotifier::activated, this, &LocalSocket::readAvailable);
    writable = new QSocketNotifier(socket.get(), QSocketNotifier::Write, this);
    writable->setEnabled(!pending.isEmpty());
    connect(writable, &QSocketNotifier::activated, this, &LocalSocket::sendPending);
}

void LocalSocket::connectToServer(const QString& serverPath)
{
    abort();
    path = serverPath;
    connecting = true;
    attempt.start(0);
}

int LocalSocket::attemptConnect()
{
    sockaddr_un address{};
    if (!addressOf(QFile::encodeName(path), address))
        return ENAMETOOLONG;
    if (!socket.isOpen()) {
        socket = streamSocket();
        if (!socket.isOpen())
            return errno;
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return errno;
    connecting = false;
    watch();
    return 0;
}

void LocalSocket::tryConnect()
{
    const int error = attemptConnect();
    if (error == EAGAIN || error == EINTR) {
        attempt.start(RetryMs);
        return;
    }
    if (error != 0) {
        abort();
        emit failed(error);
        return;
    }
    emit connected();
}

std::optional<uid_t> LocalSocket::peerUid() const
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (!isConnected() || ::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials.uid;
}

bool LocalSocket::waitForConnected(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (connecting) {
        const int error = attemptConnect();
        if (error == 0) {
            attempt.stop();
            return true;
        }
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
    const QDeadlineTimer deadline(ms);
    const qsizetype before = received.size();
    while (isConnected() && !bufferFull()) {
        // A peer that takes nothing more may still have said something before it went.
        if (!sendNow())
            pending.clear();
        // A request larger than the socket's buffer goes out while the answer is awaited.
        pollfd ready{socket.get(), short(POLLIN | (pending.isEmpty() ? 0 : POLLOUT)), 0};
        const int events = ::poll(&ready, 1, pollTimeout(deadline));
        if (events < 0 && errno == EINTR)
            continue;
        if (events <= 0)
            return false;
        if ((ready.revents & ~POLLOUT) == 0)
            continue;
        if (!receive())
            close();
        resumeReading();
        if (received.size() > before)
            return true;
    }
    return false;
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

bool LocalSocket::receive()
{
    const qsizetype room = readBufferSize > 0 ? readBufferSize - received.size() : ReadChunk;
    const qsizetype wanted = std::min(ReadChunk, room);
    if (wanted <= 0)
        return true;
    const qsizetype at = received.size();
    received.resize(at + wanted);
    ssize_t got = 0;
    do
        got = ::recv(socket.get(), received.data() + at, size_t(wanted), 0);
    while (got < 0 && errno == EINTR);
    const int error = errno;
    received.resize(at + std::max<ssize_t>(got, 0));
    // A reset connection has ended as surely as a closed one.
    return got > 0 || (got < 0 && (error == EAGAIN || error == EWOULDBLOCK));
}

void LocalSocket::readAvailable()
{
    const qsizetype before = received.size();
    const bool open = receive();
    if (bufferFull())
        readable->setEnabled(false);
    if (received.size() > before) {
        const QPointer<LocalSocket> alive(this);
        emit readyRead();
        if (!alive)
            return;
    }
    if (!open && isConnected()) {
        close();
        emit disconnected();
    }
}

void LocalSocket::resumeReading()
{
    if (readable && !bufferFull())
        readable->setEnabled(true);
}

QByteArray LocalSocket::readAll()
{
    QByteArray all = std::exchange(received, {});
    resumeReading();
    return all;
}

QByteArray LocalSocket::readLine(qsizetype maxSize)
{
    const qsizetype end = received.indexOf('\n');
    const qsizetype length = std::min(end < 0 ? received.size() : end + 1, maxSize);
    QByteArray line = received.left(length);
    received.remove(0, length);
    resumeReading();
    return line;
}

void LocalSocket::setReadBufferSize(qsizetype size)
{
    readBufferSize = std::max<qsizetype>(size, 0);
    if (readable)
        readable->setEnabled(!bufferFull());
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
    attempt.stop();
    close();
}

void LocalSocket::close()
{
    // Either notifier may be the one whose signal is being handled: Qt allows its deletion there.
    delete std::exchange(readable, nullptr);
    delete std::exchange(writable, nullptr);
    socket = FileDescriptor();
    closing = false;
    pending.clear();
}

LocalServer::Listening LocalServer::listen(const QString& path, QObject* parent)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (!addressOf(name, address))
        return {nullptr, ENAMETOOLONG};
    FileDescriptor listening = streamSocket();
    if (!listening.isOpen())
        return {nullptr, errno};
    ::unlink(name.constData());
    if (::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {nullptr, errno};
    // The runtime directory keeps others out already; the socket itself does too.
    if (::chmod(name.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(listening.get(), SOMAXCONN) != 0) {
        const int error = errno;
        ::unlink(name.constData());
        return {nullptr, error};
    }
    return {new LocalServer(std::move(listening), name, parent), 0};
}

LocalServer::LocalServer(FileDescriptor listening, QByteArray name, QObject* parent)
    : QObject(parent), socket(std::move(listening)), path(std::move(name)),
      incoming(socket.get(), QSocketNotifier::Read, this)
{
    connect(&incoming, &QSocketNotifier::activated, this, &LocalServer::acceptPending);
    descriptorsWait.setSingleShot(true);
    descriptorsWait.setInterval(DescriptorsWaitMs);
    connect(&descriptorsWait, &QTimer::timeout, this, &LocalServer::resume);
    roomWait.setSingleShot(true);
    connect(&roomWait, &QTimer::timeout, this, &LocalServer::makeRoom);
}

// Its socket file goes with it, while its owner still holds the lock beside it.
LocalServer::~LocalServer()
{
    ::unlink(path.constData());
}

void LocalServer::setMaxConnections(int count, std::chrono::milliseconds speakingTime)
{
    maxConnections = std::max(count, 0);
    timeToSpeak = speakingTime;
    resume();
}

void LocalServer::acceptPending()
{
    const QPointer<LocalServer> alive(this);
    while (maxConnections == 0 || openConnections < maxConnections) {
        FileDescriptor peer(::accept4(socket.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!peer.isOpen()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // Out of descriptors (or memory), the connection stays queued and the
            // socket readable: asking again at once would spin until one is free.
            incoming.setEnabled(false);
            descriptorsWait.start();
            return;
        }
        auto* connection = new LocalSocket(std::move(peer), this);
        ++openConnections;
        accepted.push_back({connection, std::chrono::steady_clock::now()});
        connect(connection, &QObject::destroyed, this, &LocalServer::connectionGone);
        emit newConnection(connection);
        if (!alive)
            return;
    }
    incoming.setEnabled(false);
    makeRoom();
}

void LocalServer::makeRoom()
{
    while (!accepted.empty() && !accepted.front().socket)
        accepted.pop_front();
    if (accepted.empty() || maxConnections == 0 || openConnections < maxConnections)
        return;
    const auto spoken = accepted.front().at + timeToSpeak;
    const auto now = std::chrono::steady_clock::now();
    if (spoken > now) {
        roomWait.start(std::chrono::ceil<std::chrono::milliseconds>(spoken - now));
        return;
    }
    pollfd waiting{socket.get(), POLLIN, 0};
    if (::poll(&waiting, 1, 0) <= 0) {
        // Nobody waits now; somebody may by the time the next one has had its time.
        roomWait.start(timeToSpeak);
        return;
    }
    // Gone at once, not later: the place it held is taken in this turn.
    delete accepted.front().socket.data();
}

void LocalServer::connectionGone()
{
    --openConnections;
    resume();
}


void LocalServer::resume()
{
    incoming.setEnabled(maxConnections == 0 || openConnections < maxConnections);
}
