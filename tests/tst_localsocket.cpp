#include "platform/LocalSocket.h"
#include "tests/support/Requirement.h"
#include "tests/support/UnixAddress.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A socket file with nobody listening on it: what a server that was killed leaves.
void leaveDeadSocketAt(const QString& path)
{
    FileDescriptor dead(::socket(AF_UNIX, SOCK_STREAM, 0));
    const sockaddr_un address = unixAddress(path);
    QVERIFY(::bind(dead.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
}

// A client of another program: a plain blocking socket, connected before anyone accepts.
FileDescriptor connectPlainly(const QString& path)
{
    FileDescriptor client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = unixAddress(path);
    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return FileDescriptor();
    return client;
}

// Two connected ends: one for the socket under test, one for a plain peer (blocking).
struct SocketPair {
    std::unique_ptr<LocalSocket> ours;
    FileDescriptor theirs;
};
SocketPair socketPair()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return {nullptr, FileDescriptor()};
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    return {std::make_unique<LocalSocket>(FileDescriptor(ends[0]), nullptr), FileDescriptor(ends[1])};
}

// The server side of one connection, taken from the server as it is accepted.
LocalSocket* acceptOne(LocalServer& server)
{
    LocalSocket* accepted = nullptr;
    QObject::connect(&server, &LocalServer::newConnection, &server, [&accepted](LocalSocket* peer) { accepted = peer; });
    (void)QTest::qWaitFor([&] { return accepted != nullptr; }, 5000);
    QObject::disconnect(&server, &LocalServer::newConnection, nullptr, nullptr);
    return accepted;
}

std::unique_ptr<LocalServer> listenAt(const QString& path)
{
    return std::unique_ptr<LocalServer>(LocalServer::listen(path, nullptr).server);
}

std::chrono::microseconds processorTime()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto micro = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
    return micro(usage.ru_utime) + micro(usage.ru_stime);
}

// The process at the limit of its descriptors, as a program under `ulimit -n` that
// has opened all it may: nothing new can be opened until release() gives one back.
class DescriptorsUsedUp {
public:
    DescriptorsUsedUp()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        spare = FileDescriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        // Every descriptor below the lowest free one is in use.
        const int lowestFree = ::fcntl(spare.get(), F_DUPFD_CLOEXEC, 0);
        ::close(lowestFree);
        rlimit lowered = saved;
        lowered.rlim_cur = rlim_t(lowestFree);
        ok = spare.isOpen() && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0 &&
             ::fcntl(spare.get(), F_DUPFD_CLOEXEC, 0) == -1 && errno == EMFILE;
    }
    ~DescriptorsUsedUp() { ::setrlimit(RLIMIT_NOFILE, &saved); }
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

    void release() { spare = FileDescriptor(); }
    bool ok = false;

private:
    rlimit saved{};
    FileDescriptor spare;
};

void ignoreSignal(int) {}

} // namespace

class LocalSocketTest : public QObject {
    Q_OBJECT
private slots:
    // A caller may connect to the signals after the call, and delete the socket in them.
    void theOutcomeOfAConnectionIsToldFromTheEventLoop_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<bool>("deadSocket");
        QTest::addColumn<int>("error");
        QTest::newRow("a server") << u"s"_s << true << false << 0;
        QTest::newRow("no file") << u"missing"_s << false << false << ENOENT;
        QTest::newRow("a server's leftover") << u"left"_s << false << true << ECONNREFUSED;
        QTest::newRow("a path too long for an address") << QString(200, u'x') << false << false << ENAMETOOLONG;
    }
    void theOutcomeOfAConnectionIsToldFromTheEventLoop()
    {
        QFETCH(QString, name);
        QFETCH(bool, listening);
        QFETCH(bool, deadSocket);
        QFETCH(int, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        std::unique_ptr<LocalServer> server;
        if (listening)
            QVERIFY((server = listenAt(path)));
        if (deadSocket)
            leaveDeadSocketAt(path);
        LocalSocket client;
        QSignalSpy failed(&client, &LocalSocket::failed);
        QSignalSpy connected(&client, &LocalSocket::connected);
        client.connectToServer(path);
        QVERIFY(failed.isEmpty());
        QVERIFY(connected.isEmpty());

        QTRY_COMPARE(failed.size() + connected.size(), 1);
        QCOMPARE(client.isConnected(), error == 0);
        if (error != 0) {
            QCOMPARE(failed.first().first().toInt(), error);
            QVERIFY(!client.waitForConnected(100));
        }
        QTest::qWait(20);
        QCOMPARE(failed.size() + connected.size(), 1);
    }

    void abortTellsNothingOfAConnectionBeingMade()
    {
        QTemporaryDir dir;
        LocalSocket client;
        QSignalSpy failed(&client, &LocalSocket::failed);
        client.connectToServer(dir.filePath(u"missing"_s));
        client.abort();
        QTest::qWait(50);
        QVERIFY(failed.isEmpty());
    }

    // Each signal, with a slot that deletes the socket at once; under the address
    // sanitizer, any use of the socket after its signal is a failure.
    void aSlotMayDeleteTheSocket_data()
    {
        QTest::addColumn<QString>("event");
        QTest::newRow("connected") << u"connected"_s;
        QTest::newRow("failed") << u"failed"_s;
        QTest::newRow("readyRead") << u"readyRead"_s;
        QTest::newRow("readyRead, the peer's end behind it") << u"last words"_s;
        QTest::newRow("disconnected by the peer") << u"peer gone"_s;
        QTest::newRow("disconnected by this side") << u"goodbye"_s;
    }
    void aSlotMayDeleteTheSocket()
    {
        QFETCH(QString, event);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"s"_s);
        const std::unique_ptr<LocalServer> server = listenAt(path);
        QVERIFY(server);
        SocketPair pair = socketPair();
        QVERIFY(pair.ours);
        QPointer<LocalSocket> socket = event == u"connected"_s || event == u"failed"_s ? new LocalSocket : pair.ours.release();
        const auto deleteIt = [&socket] { delete socket.data(); };
        if (event == u"connected"_s) {
            connect(socket, &LocalSocket::connected, this, deleteIt);
            socket->connectToServer(path);
        } else if (event == u"failed"_s) {
            connect(socket, &LocalSocket::failed, this, deleteIt);
            socket->connectToServer(dir.filePath(u"missing"_s));
        } else if (event == u"readyRead"_s || event == u"last words"_s) {
            connect(socket, &LocalSocket::readyRead, this, deleteIt);
            QCOMPARE(::write(pair.theirs.get(), "words\n", 6), 6);
            if (event == u"last words"_s)
                pair.theirs = FileDescriptor();
        } else if (event == u"peer gone"_s) {
            connect(socket, &LocalSocket::disconnected, this, deleteIt);
            pair.theirs = FileDescriptor();
        } else {
            connect(socket, &LocalSocket::disconnected, this, deleteIt);
            socket->write("bye\n");
            socket->disconnectFromServer();
        }
        QTRY_VERIFY(!socket);
        // Whatever the event loop still had for it.
        QTest::qWait(20);
    }

    // A notifier on a closed descriptor watches whatever the system opens under its number next.
    void noNotifierOutlivesItsDescriptor_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("a connection") << false;
        QTest::newRow("a server") << true;
    }
    void noNotifierOutlivesItsDescriptor()
    {
        QFETCH(bool, server);
        QTemporaryDir dir;
        SocketPair pair = socketPair();
        std::unique_ptr<QObject> object;
        if (server)
            object = listenAt(dir.filePath(u"s"_s));
        else
            object = std::move(pair.ours);
        QVERIFY(object);
        const QList<QSocketNotifier*> notifiers = object->findChildren<QSocketNotifier*>();
        QVERIFY(!notifiers.isEmpty());
        int outlived = 0;
        for (QSocketNotifier* notifier : notifiers) {
            const int descriptor = int(notifier->socket());
            connect(notifier, &QObject::destroyed, this, [descriptor, &outlived] {
                if (::fcntl(descriptor, F_GETFD) == -1)
                    ++outlived;
            });
        }
        object.reset();
        QCOMPARE(outlived, 0);
    }

    // Far more than the kernel holds for a socket: the rest waits for the reader,
    // and the connection ends only once all of it has gone.
    void everythingWrittenArrivesBeforeTheEnd()
    {
        QTemporaryDir dir;
        const std::unique_ptr<LocalServer> server = listenAt(dir.filePath(u"s"_s));
        QVERIFY(server);
        LocalSocket client;
        client.connectToServer(dir.filePath(u"s"_s));
        LocalSocket* peer = acceptOne(*server);
        QVERIFY(peer);
        QTRY_VERIFY(client.isConnected());

        QByteArray sent(4 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < sent.size(); ++i)
            sent[i] = char(i * 7);
        client.write(sent);
        client.disconnectFromServer();
        QByteArray received;
        bool ended = false;
        QSignalSpy clientEnded(&client, &LocalSocket::disconnected);
        connect(peer, &LocalSocket::readyRead, peer, [&] { received += peer->readAll(); });
        connect(peer, &LocalSocket::disconnected, peer, [&] { ended = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
        QCOMPARE(received.size(), sent.size());
        QVERIFY(received == sent);
        QCOMPARE(clientEnded.size(), 1);
        QVERIFY(!client.isConnected());
    }

    void aPeerThatGoesIsToldOnceAfterItsLastWords()
    {
        QTemporaryDir dir;
        const std::unique_ptr<LocalServer> server = listenAt(dir.filePath(u"s"_s));
        LocalSocket client;
        client.connectToServer(dir.filePath(u"s"_s));
        LocalSocket* peer = acceptOne(*server);
        QVERIFY(peer);
        peer->write("bye\npartial");
        QTRY_VERIFY(client.canReadLine());
        delete peer;

        QSignalSpy ended(&client, &LocalSocket::disconnected);
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(client.readLine(64), "bye\n");
        QCOMPARE(client.readLine(4), "part");
        QCOMPARE(client.readAll(), "ial");
        QTest::qWait(50);
        QCOMPARE(ended.size(), 1);
    }

    // A peer that sends without pause, to a reader that takes only what its bound holds.
    void aStreamingPeerNeverFillsTheBufferBeyondItsBound()
    {
        constexpr qsizetype Bound = 10000;
        constexpr qsizetype Streamed = 4 * 1024 * 1024;
        SocketPair pair = socketPair();
        QVERIFY(pair.ours);
        LocalSocket& reader = *pair.ours;
        reader.setReadBufferSize(Bound);
        std::thread peer([theirs = std::move(pair.theirs)] {
            const QByteArray chunk(256 * 1024, 'x');
            for (qsizetype sent = 0; sent < Streamed; sent += chunk.size())
                for (qsizetype at = 0; at < chunk.size();) {
                    const ssize_t written = ::write(theirs.get(), chunk.constData() + at, size_t(chunk.size() - at));
                    if (written <= 0)
                        return;
                    at += written;
                }
        });
        qsizetype mostHeld = 0;
        qsizetype taken = 0;
        bool ended = false;
        connect(&reader, &LocalSocket::readyRead, this, [&] {
            mostHeld = std::max(mostHeld, reader.bytesAvailable());
            // Taken only once it is full: until then, nothing more may gather.
            if (reader.bytesAvailable() >= Bound)
                taken += reader.readAll().size();
        });
        connect(&reader, &LocalSocket::disconnected, this, [&] {
            taken += reader.readAll().size();
            ended = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
        peer.join();
        QCOMPARE(taken, Streamed);
        QVERIFY2(mostHeld <= Bound, qPrintable(u"%1 bytes held unread"_s.arg(mostHeld)));
    }

    // What waits for its answer also sends the rest of what it wrote, however much that is.
    void aRequestLargerThanTheSocketBufferIsSentWhileTheAnswerIsAwaited()
    {
        constexpr qsizetype Request = 8 * 1024 * 1024;
        SocketPair pair = socketPair();
        QVERIFY(pair.ours);
        // Answers once it has the whole request, as a server of whole requests does.
        std::thread server([theirs = std::move(pair.theirs)] {
            QByteArray buffer(64 * 1024, Qt::Uninitialized);
            for (qsizetype got = 0; got < Request;) {
                const ssize_t n = ::read(theirs.get(), buffer.data(), size_t(buffer.size()));
                if (n <= 0)
                    return;
                got += n;
            }
            (void)!::write(theirs.get(), "ok\n", 3);
        });
        pair.ours->write(QByteArray(Request, 'r'));
        const bool answered = pair.ours->waitForReadyRead(20000);
        pair.ours.reset();
        server.join();
        QVERIFY2(answered, "no answer within 20 s");
    }

    // A signal handled while waiting (a child's end, a timer of the program's own) is no reason to stop.
    void aSignalWhileWaitingIsNoTimeout()
    {
        SocketPair pair = socketPair();
        QVERIFY(pair.ours);
        struct sigaction handler {};
        handler.sa_handler = ignoreSignal;
        struct sigaction before {};
        QCOMPARE(::sigaction(SIGUSR1, &handler, &before), 0);
        const pthread_t waiting = ::pthread_self();
        std::thread peer([waiting, theirs = std::move(pair.theirs)] {
            for (int i = 0; i < 10; ++i) {
                std::this_thread::sleep_for(20ms);
                ::pthread_kill(waiting, SIGUSR1);
            }
            (void)!::write(theirs.get(), "ok\n", 3);
        });
        const bool answered = pair.ours->waitForReadyRead(20000);
        peer.join();
        ::sigaction(SIGUSR1, &before, nullptr);
        QVERIFY(answered);
        QCOMPARE(pair.ours->readAll(), "ok\n");
    }

    void thePeersUserIsKnown_data()
    {
        QTest::addColumn<bool>("asNobody");
        QTest::newRow("this user") << false;
        QTest::newRow("another user") << true;
    }
    void thePeersUserIsKnown()
    {
        QFETCH(bool, asNobody);
        if (asNobody)
            REQUIRE_ROOT("only root can connect as another user");
        QTemporaryDir dir;
        const QString path = dir.filePath(u"s"_s);
        const std::unique_ptr<LocalServer> server = listenAt(path);
        QVERIFY(server);
        LocalSocket unconnected;
        QCOMPARE(unconnected.peerUid(), std::nullopt);
        FileDescriptor client;
        if (asNobody) {
            QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0777), 0);
            const sockaddr_un address = unixAddress(path);
            const pid_t child = ::fork();
            if (child == 0) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                ::_exit(::setgid(65534) == 0 && ::setuid(65534) == 0 &&
                                ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
                            ? 0
                            : 1);
            }
            int status = -1;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        } else {
            QVERIFY((client = connectPlainly(path)).isOpen());
        }
        LocalSocket* peer = acceptOne(*server);
        QVERIFY(peer);
        QCOMPARE(peer->peerUid(), std::optional<uid_t>(asNobody ? 65534 : ::geteuid()));
    }

    void listeningSaysWhyItCannot_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("error");
        QTest::newRow("a path too long for an address") << QString(200, u'x') << ENAMETOOLONG;
        QTest::newRow("a folder that is not there") << u"missing/s"_s << ENOENT;
        QTest::newRow("a folder in the way") << u"folder"_s << EADDRINUSE;
    }
    void listeningSaysWhyItCannot()
    {
        QFETCH(QString, name);
        QFETCH(int, error);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));
        const LocalServer::Listening listening = LocalServer::listen(dir.filePath(name), nullptr);
        QVERIFY(!listening.server);
        QCOMPARE(listening.error, error);
    }

    void onlyThisUserMayOpenTheSocketWhileItListens()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"s"_s);
        QVERIFY(QFile::copy(QFINDTESTDATA("tst_localsocket.cpp"), path)); // a leftover in the way
        std::unique_ptr<LocalServer> server = listenAt(path);
        QVERIFY(server);
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        QVERIFY(S_ISSOCK(status.st_mode));
        QCOMPARE(status.st_mode & 0777, mode_t(0600));
        server.reset();
        QVERIFY(!QFile::exists(path));
    }

    // A crowd of connections cannot take every descriptor: the rest wait their turn.
    void aServerKeepsNoMoreConnectionsThanItsBound()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"s"_s);
        const std::unique_ptr<LocalServer> server = listenAt(path);
        QVERIFY(server);
        server->setMaxConnections(2, std::chrono::hours(1));
        QList<LocalSocket*> accepted;
        connect(server.get(), &LocalServer::newConnection, this, [&accepted](LocalSocket* peer) { accepted << peer; });
        std::vector<FileDescriptor> clients;
        for (int i = 0; i < 3; ++i)
            clients.push_back(connectPlainly(path));
        QTRY_COMPARE(accepted.size(), 2);
        QTest::qWait(200);
        QCOMPARE(accepted.size(), 2);
        delete accepted.takeFirst();
        QTRY_COMPARE(accepted.size(), 2);
    }

    // A crowd that holds its connections silent keeps nobody out: while others wait,
    // the oldest is closed once it has had its time to speak.
    void aSilentCrowdIsMadeToGiveWay()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"s"_s);
        const std::unique_ptr<LocalServer> server = listenAt(path);
        QVERIFY(server);
        server->setMaxConnections(2, std::chrono::milliseconds(50));
        QByteArray heard;
        connect(server.get(), &LocalServer::newConnection, this, [&heard](LocalSocket* peer) {
            connect(peer, &LocalSocket::readyRead, peer, [peer, &heard] { heard += peer->readAll(); });
        });
        std::vector<FileDescriptor> crowd;
        for (int i = 0; i < 20; ++i)
            crowd.push_back(connectPlainly(path));
        const FileDescriptor client = connectPlainly(path);
        QVERIFY(client.isOpen());
        QCOMPARE(::write(client.get(), "hello\n", 6), 6);
        QTRY_COMPARE_WITH_TIMEOUT(heard, QByteArray("hello\n"), 20000);
    }

    // Out of descriptors, a connection waits in the queue, and the server asks again
    // now and then, not all the time; once a descriptor is free it takes the connection.
    void outOfDescriptorsTheServerWaitsWithoutSpinning()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"s"_s);
        const std::unique_ptr<LocalServer> server = listenAt(path);
        QVERIFY(server);
        QList<LocalSocket*> accepted;
        connect(server.get(), &LocalServer::newConnection, this, [&accepted](LocalSocket* peer) { accepted << peer; });
        const FileDescriptor client = connectPlainly(path);
        QVERIFY(client.isOpen());
        QCOMPARE(::write(client.get(), "hello\n", 6), 6);

        DescriptorsUsedUp limit;
        QVERIFY(limit.ok);
        QElapsedTimer elapsed;
        elapsed.start();
        const auto before = processorTime();
        QTest::qWait(1000);
        const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(processorTime() - before);
        const qint64 waited = elapsed.elapsed();
        QVERIFY(accepted.isEmpty());
        // Spinning takes all of it; waiting takes next to nothing.
        QVERIFY2(used.count() * 2 < waited, qPrintable(u"%1 ms of processor time in %2 ms"_s.arg(used.count()).arg(waited)));

        limit.release();
        QTRY_COMPARE(accepted.size(), 1);
        QTRY_VERIFY(accepted[0]->canReadLine());
        QCOMPARE(accepted[0]->readAll(), "hello\n");
    }
};

QTEST_GUILESS_MAIN(LocalSocketTest)
#include "tst_localsocket.moc"
