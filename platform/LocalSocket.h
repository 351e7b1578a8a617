#pragma once

#include "platform/FileDescriptor.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <optional>
#include <sys/types.h>

// A stream socket in the file system (AF_UNIX) on QtCore's socket notifier, for the
// program's own requests and its speech server. Qt's local socket would bring the
// network library, and with it Kerberos and a proxy resolver, into every start.
//
// Every signal is emitted from the event loop, never from inside a call, and a slot
// may delete the socket (with delete, not only deleteLater).
class LocalSocket final : public QObject {
    Q_OBJECT
public:
    explicit LocalSocket(QObject* parent = nullptr);
    // A connection accepted by a LocalServer, or one end of a socket pair.
    LocalSocket(FileDescriptor connected, QObject* parent);
    ~LocalSocket() override;

    LocalSocket(const LocalSocket&) = delete;
    LocalSocket& operator=(const LocalSocket&) = delete;

    // Connects from the event loop, which then tells connected() or failed(). While
    // the server's queue is full it tries again, until the server takes it or
    // abort() is called.
    void connectToServer(const QString& path);
    bool isConnected() const { return socket.isOpen() && !connecting; }
    int descriptor() const { return socket.get(); }
    QString serverName() const { return path; }
    // The user of the process at the other end, as the system saw it when the
    // connection was made; nothing while not connected.
    std::optional<uid_t> peerUid() const;

    // For a client without an event loop: each waits for at most `ms` milliseconds
    // (-1: without end), and tells nothing; a connection that ends meanwhile is
    // closed without disconnected().
    bool waitForConnected(int ms);
    // Sends what is written meanwhile, however much that is. False when nothing
    // more came, or the read buffer is full.
    bool waitForReadyRead(int ms);

    void write(const QByteArray& bytes);
    // Sends what it can now without waiting, and tells nothing; for a goodbye.
    void flush();
    qsizetype bytesToWrite() const { return pending.size(); }

    QByteArray readAll();
    bool canReadLine() const { return received.contains('\n'); }
    // Up to and including the line's end, and no more than maxSize bytes.
    QByteArray readLine(qsizetype maxSize);
    qsizetype bytesAvailable() const { return received.size(); }
    // At most this much is kept unread (0: no bound). Once that much waits, nothing
    // more is read from the peer until some is taken.
    void setReadBufferSize(qsizetype size);

    // Closes once everything written has been sent, then tells disconnected().
    void disconnectFromServer();
    // Closes at once and tells nothing, not even a connection still being made.
    void abort();

signals:
    void connected();
    // errno of the failed connection: ENOENT or ECONNREFUSED where no server listens.
    void failed(int error);
    // The peer closed the connection, or this side did with disconnectFromServer().
    void disconnected();
    void readyRead();

private:
    // Its connected socket is read and written from the event loop.
    void watch();
    // 0 once connected, or errno.
    int attemptConnect();
    void tryConnect();
    // False when the peer takes nothing more: it has gone.
    bool sendNow();
    void sendPending();
    // Reads one chunk at most, and no more than the buffer has room for; false once
    // the connection has ended.
    bool receive();
    void readAvailable();
    bool bufferFull() const { return readBufferSize > 0 && received.size() >= readBufferSize; }
    // Reads again once the reader has made room.
    void resumeReading();
    void close();

    QString path;
    FileDescriptor socket;
    bool connecting = false;
    bool closing = false;
    QTimer attempt{this};
    // Each goes before the descriptor it watches.
    QSocketNotifier* readable = nullptr;
    QSocketNotifier* writable = nullptr;
    QByteArray received;
    qsizetype readBufferSize = 0;
    QByteArray pending;
};

// Listens on a socket in the file system that only this user may open.
class LocalServer final : public QObject {
    Q_OBJECT
public:
    struct Listening {
        LocalServer* server = nullptr;
        int error = 0; // errno of why there is no server
    };
    // Whatever is at the path is replaced: the caller owns it.
    static Listening listen(const QString& path, QObject* parent);
    ~LocalServer() override;

    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // At most this many accepted connections at once (0: no bound), each counted
    // until it is deleted; the others wait in the queue. So a crowd of connections
    // cannot take the descriptors the rest of the program needs. While others wait,
    // the oldest connection is closed once it has had its time to speak, so that a
    // crowd that holds its connections silent cannot keep a client out either.
    void setMaxConnections(int count, std::chrono::milliseconds timeToSpeak);

signals:
    // Each accepted connection, a child of the server until it is given another parent.
    void newConnection(LocalSocket* peer);

private:
    LocalServer(FileDescriptor listening, QByteArray path, QObject* parent);
    void acceptPending();
    void connectionGone();
    // Full, with others waiting: makes room for one.
    void makeRoom();
    // Accepts again, unless the bound says wait.
    void resume();

    FileDescriptor socket;
    QByteArray path;
    // Declared after the socket, so that it is gone before the socket closes.
    QSocketNotifier incoming;
    // Out of descriptors, accepting is tried again after a while instead of at once.
    QTimer descriptorsWait{this};
    int maxConnections = 0;
    int openConnections = 0;
    std::chrono::milliseconds timeToSpeak{0};
    struct Accepted {
        QPointer<LocalSocket> socket;
        std::chrono::steady_clock::time_point at;
    };
    std::deque<Accepted> accepted;
    QTimer roomWait{this};
};
