#include "platform/LocalSocket.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace Qt::StringLiterals;

namespace {

// A socket file with nobody listening on it: what a server that was killed leaves.
void leaveDeadSocketAt(const QString& path)
{
    FileDescriptor dead(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    QVERIFY(::bind(dead.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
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

} // namespace

class LocalSocketTest : public QObject {
    Q_OBJECT
private slots:
    void whereNoServerListens_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("deadSocket");
        QTest::addColumn<int>("error");
        QTest::newRow("no file") << u"missing"_s << false << ENOENT;
        QTest::newRow("a server's leftover") << u"left"_s << true << ECONNREFUSED;
        QTest::newRow("a path too long for an address") << QString(200, u'x') << false << ENAMETOOLONG;
    }
    void whereNoServerListens()
    {
        QFETCH(QString, name);
        QFETCH(bool, deadSocket);
        QFETCH(int, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (deadSocket)
            leaveDeadSocketAt(path);
        LocalSocket client;
        QSignalSpy failed(&client, &LocalSocket::failed);
        QSignalSpy connected(&client, &LocalSocket::connected);
        client.connectToServer(path);
        // Told at once, so that a caller may connect only after it has listened.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toInt(), error);
        QVERIFY(connected.isEmpty());
        QVERIFY(!client.isConnected());
        QVERIFY(!client.waitForConnected(100));
    }

    // Far more than the kernel holds for a socket: the rest waits for the reader,
    // and the connection ends only once all of it has gone.
    void everythingWrittenArrivesBeforeTheEnd()
    {
        QTemporaryDir dir;
        std::unique_ptr<LocalServer> server(LocalServer::listen(dir.filePath(u"s"_s), nullptr));
        QVERIFY(server);
        LocalSocket client;
        client.connectToServer(dir.filePath(u"s"_s));
        QVERIFY(client.isConnected());
        LocalSocket* peer = acceptOne(*server);
        QVERIFY(peer);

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
        std::unique_ptr<LocalServer> server(LocalServer::listen(dir.filePath(u"s"_s), nullptr));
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

    void onlyThisUserMayOpenTheSocketWhileItListens()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"s"_s);
        QVERIFY(QFile::copy(QFINDTESTDATA("tst_localsocket.cpp"), path)); // a leftover in the way
        std::unique_ptr<LocalServer> server(LocalServer::listen(path, nullptr));
        QVERIFY(server);
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        QVERIFY(S_ISSOCK(status.st_mode));
        QCOMPARE(status.st_mode & 0777, mode_t(0600));
        server.reset();
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(LocalSocketTest)
#include "tst_localsocket.moc"
