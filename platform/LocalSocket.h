#pragma once

#include "platform/FileDescriptor.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// A stream socket in the file system (AF_UNIX) on QtCore's socket notifier, for the
// program's own requests and its speech server. Qt's local socket would bring the
// network library, and with it Kerberos and a proxy resolver, into every start.
//
// Writes are sent from the event loop, so no signal is ever emitted from inside a
// write. Reads gather whatever has arrived.
class LocalSocket final : public QObject {
    Q_OBJECT
public:
    explicit LocalSocket(QObject* parent = nullptr);
    // A connection accepted by a LocalServer.
    LocalSocket(FileDescriptor connected, QObject* parent);
    ~LocalSocket() override;

    LocalSocket(const LocalSocket&) = delete;
    LocalSocket& operator=(const LocalSocket&) = delete;

    // Tells connected() or failed() before it returns, unless the server's queue is
    // full: then it tries again until the server takes it or abort() is called.
    void connectToServer(const QString& path);
    bool isConnected() const { return socket.isOpen() && !connecting; }
    int descriptor() const { return socket.get(); }
    QString serverName() const { return path; }

    // For a client without an event loop: each waits for at most `ms` milliseconds.
    bool waitForConnected(int ms);
    // Sends what is written first.
    bool waitForReadyRead(int ms);

    void write(const QByteArray& bytes);
    // Sends what it can now without waiting, and tells nothing; for a goodbye.
    void flush();
    QByteArray readAll();
    bool canReadLine() const { return received.contains('\n'); }
    // Up to and including the line's end, and no more than maxSize bytes.
    QByteArray readLine(qsizetype maxSize);
    qsizetype bytesAvailable() const { return received.size(); }

    // Closes once everything written has been sent, then tells disconnected().
    void disconnectFromServer();
    // Closes at once and tells nothing.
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
    void readAvailable();
    void sendPending();
    void close();

    QString path;
    FileDescriptor socket;
    bool connecting = false;
    bool closing = false;
    QSocketNotifier* readable = nullptr;
    QSocketNotifier* writable = nullptr;
    QByteArray received;
    QByteArray pending;
};

// Listens on a socket in the file system that only this user may open.
class LocalServer final : public QObject {
    Q_OBJECT
public:
    // Whatever is at the path is replaced: the caller owns it. Null when it cannot listen.
    static LocalServer* listen(const QString& path, QObject* parent);
    ~LocalServer() override;

    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

signals:
    // Each accepted connection, a child of the server until it is given another parent.
    void newConnection(LocalSocket* peer);

private:
    LocalServer(FileDescriptor listening, QByteArray path, QObject* parent);
    void acceptPending();

    FileDescriptor socket;
    QByteArray path;
};
