// rollcall's own speech server, started by a process of its own that a test can kill
// outright, or start with its standard streams closed (--close-standard-streams),
// SIGCHLD ignored (--ignore-child-signal) or without pidfd_open (--without-pidfd).
// It adds to RESULT "started SOCKET" (or "refused REASON") once the server is
// started, and "exited FAILURE" when the server ends by itself, and then it exits.
#include "speech/SpeechServer.h"
#include "tests/support/RefusePidfd.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void addLine(const QString& path, const QString& line)
{
    QFile result(path);
    if (result.open(QIODevice::Append))
        result.write(line.toUtf8() + '\n');
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool closeStandardStreams = arguments.removeAll(u"--close-standard-streams"_s) > 0;
    const bool ignoreChildSignal = arguments.removeAll(u"--ignore-child-signal"_s) > 0;
    const bool withoutPidfd = arguments.removeAll(u"--without-pidfd"_s) > 0;
    if (arguments.size() != 2)
        return 2;
    const QString result = arguments[0];
    if (ignoreChildSignal)
        std::signal(SIGCHLD, SIG_IGN);
    if (withoutPidfd && !refusePidfdOpen()) {
        addLine(result, u"refused seccomp"_s);
        return 1;
    }

    // Closed only now, so that what the server's start opens lands on them.
    if (closeStandardStreams) {
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ::close(fd);
    }
    OwnSpeechServer server;
    if (const std::optional<QString> why = server.start(arguments[1])) {
        addLine(result, u"refused "_s + *why);
        return 1;
    }
    QObject::connect(&server, &OwnSpeechServer::exited, &app, [&] {
        addLine(result, u"exited "_s + server.failure());
        app.quit();
    });
    addLine(result, u"started "_s + server.socketPath());
    return app.exec();
}
