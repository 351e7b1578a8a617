// Stands in for the program speech-dispatcher where a test puts it first on PATH: it
// takes the options a server is started with and serves as a FakeSpeechServer on the
// socket they name, until it is killed.
//  - ROLLCALL_FAKE_SPEECHD_LOG names a file it adds to: "start PID SOCKET" once it
//    listens, and "said PID TEXT" for each name it has said.
//  - ROLLCALL_FAKE_SPEECHD lists, comma-separated, what each server does in the order
//    they start, the last one for every one after: "speak"; "mute", a voice module
//    that died (names are taken and never begun); "dummy", the dummy module only;
//    "cold", a voice module that takes 3.5 s after the start to load.
#include "tests/support/FakeSpeechServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString option(const QStringList& arguments, const QString& name)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
}

void addLine(const QString& path, const QString& line)
{
    QFile log(path);
    if (log.open(QIODevice::Append))
        log.write(line.toUtf8() + '\n');
}

QString modeOfThisStart(const QString& logPath)
{
    QFile log(logPath);
    const qsizetype started = log.open(QIODevice::ReadOnly) ? log.readAll().count("start ") : 0;
    const QStringList modes = qEnvironmentVariable("ROLLCALL_FAKE_SPEECHD", u"speak"_s).split(u',');
    return modes[std::min(started, modes.size() - 1)];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString socket = option(arguments, u"--socket-path"_s);
    const QString pidFile = option(arguments, u"--pid-file"_s);
    const QString logPath = qEnvironmentVariable("ROLLCALL_FAKE_SPEECHD_LOG");
    if (socket.isEmpty() || logPath.isEmpty())
        return 2;
    const QString mode = modeOfThisStart(logPath);
    const QString pid = QString::number(::getpid());

    FakeSpeechServer server(socket);
    if (!server.start())
        return 1;
    if (mode == u"mute")
        server.holdSpeech();
    else if (mode == u"dummy")
        server.loseVoiceModule();
    if (mode == u"cold") {
        server.holdSpeech();
        QTimer::singleShot(3500, &app, [&server] { server.releaseSpeech(); });
    }
    QFile pidOutput(pidFile);
    if (pidOutput.open(QIODevice::WriteOnly))
        pidOutput.write(pid.toUtf8() + '\n');
    addLine(logPath, u"start "_s + pid + u' ' + socket);

    qsizetype logged = 0;
    QTimer poll;
    poll.callOnTimeout([&] {
        const QList<FakeSpeechServer::Spoken> spoken = server.spoken();
        for (; logged < spoken.size() && spoken[logged].ended; ++logged)
            addLine(logPath, u"said "_s + pid + u' ' + spoken[logged].text);
    });
    poll.start(20);
    return app.exec();
}
