#include "tests/support/SpeechServers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

using namespace Qt::StringLiterals;

namespace SpeechServers {

QList<qint64> processesOf(const QString& runtimeDirectory, const QString& pattern)
{
    const QByteArray ours = "XDG_RUNTIME_DIR=" + QFile::encodeName(runtimeDirectory);
    QProcess pgrep;
    pgrep.start(u"pgrep"_s, {pattern});
    pgrep.waitForFinished(5000);
    QList<qint64> pids;
    for (const QByteArray& pid : pgrep.readAllStandardOutput().split('\n')) {
        QFile environment(u"/proc/%1/environ"_s.arg(QString::fromLatin1(pid)));
        if (!pid.isEmpty() && environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(ours))
            pids << pid.toLongLong();
    }
    return pids;
}

QString defaultSocket(const QString& runtimeDirectory)
{
    return runtimeDirectory + u"/speech-dispatcher/speechd.sock"_s;
}

bool startDetached(const QString& socket)
{
    return QProcess::execute(u"speech-dispatcher"_s,
                             {u"--spawn"_s, u"--communication-method"_s, u"unix_socket"_s, u"--socket-path"_s, socket}) == 0;
}

qint64 serverPid(const QString& runtimeDirectory)
{
    const QList<qint64> pids = processesOf(runtimeDirectory, u"^speech-dispatch"_s);
    return pids.isEmpty() ? -1 : pids.first();
}

void killAll(const QString& runtimeDirectory, const QString& pattern)
{
    const QList<qint64> pids = processesOf(runtimeDirectory, pattern);
    for (const qint64 pid : pids)
        ::kill(pid_t(pid), SIGKILL);
    // Gone from the process table, or at least dead, before the next test begins.
    QElapsedTimer clock;
    clock.start();
    while (!processesOf(runtimeDirectory, pattern).isEmpty() && clock.elapsed() < 5000)
        QThread::msleep(20);
}

} // namespace SpeechServers
