#include "tests/support/SpeechServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

using namespace Qt::StringLiterals;

namespace SpeechServers {
namespace {

// Long enough for a server to load its synthesis modules on a loaded machine.
constexpr int SpawnBoundMs = 30000;

QByteArray readProcFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Read from /proc rather than asked of pgrep: nothing to wait for.
QList<qint64> processesOf(const QString& runtimeDirectory, const QString& pattern)
{
    const QByteArray ours = "XDG_RUNTIME_DIR=" + QFile::encodeName(runtimeDirectory);
    const QRegularExpression name(pattern);
    QList<qint64> pids;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        // The name pgrep matches: the first 15 bytes of the program's file name.
        const QString command = QString::fromLocal8Bit(readProcFile(u"/proc/%1/comm"_s.arg(pid)).trimmed());
        if (command.isEmpty() || !name.match(command).hasMatch())
            continue;
        if (readProcFile(u"/proc/%1/environ"_s.arg(pid)).split('\0').contains(ours))
            pids << pid;
    }
    return pids;
}

QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> pids;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray stat = readProcFile(u"/proc/%1/stat"_s.arg(pid));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent)
            pids << pid;
    }
    return pids;
}

QString defaultSocket(const QString& runtimeDirectory)
{
    return runtimeDirectory + u"/speech-dispatcher/speechd.sock"_s;
}

QString startDetached(const QString& socket)
{
    return runWithin(SpawnBoundMs, u"speech-dispatcher"_s,
                     {u"--spawn"_s, u"--communication-method"_s, u"unix_socket"_s, u"--socket-path"_s, socket});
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
    while (!processesOf(runtimeDirectory, pattern).isEmpty()) {
        if (clock.elapsed() > 5000) {
            qWarning("processes matching %s still run with XDG_RUNTIME_DIR=%s 5 s after SIGKILL",
                     qPrintable(pattern), qPrintable(runtimeDirectory));
            return;
        }
        QThread::msleep(20);
    }
}

QString runWithin(int timeoutMs, const QString& program, const QStringList& arguments)
{
    const QString command = (QStringList{program} + arguments).join(u' ');
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return u"%1 did not start: %2"_s.arg(command, process.errorString());
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return u"%1 had not ended after %2 ms, and was killed"_s.arg(command).arg(timeoutMs);
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return u"%1 crashed"_s.arg(command);
    if (process.exitCode() != 0)
        return u"%1 exited %2"_s.arg(command).arg(process.exitCode());
    return {};
}

} // namespace SpeechServers
