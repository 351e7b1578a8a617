#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdio>

using namespace Qt::StringLiterals;

// Not speech-dispatcher: a program of someone else's that holds the speech socket, so
// that a test can check that the client never signals a process it did not start.
// It accepts every connection and never answers, or with --garbage answers every
// line with something that is not SSIP. "listening" on its output says it is ready.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2 || arguments.size() > 3 || (arguments.size() == 3 && arguments[2] != u"--garbage"_s)) {
        std::fputs("usage: socket_holder SOCKET [--garbage]\n", stderr);
        return 2;
    }
    const bool garbage = arguments.size() == 3;

    QLocalServer server;
    QLocalServer::removeServer(arguments[1]);
    if (!server.listen(arguments[1])) {
        std::fprintf(stderr, "socket_holder: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&server, garbage] {
        while (QLocalSocket* client = server.nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::readyRead, client, [client, garbage] {
                const qsizetype lines = client->readAll().count("\r\n");
                for (qsizetype i = 0; garbage && i < lines; ++i)
                    client->write("HTTP/1.1 400 Bad Request\r\n");
            });
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        }
    });
    std::puts("listening");
    std::fflush(stdout);
    return app.exec();
}
