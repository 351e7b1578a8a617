#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The speech servers of a test's own runtime directory, which no desktop program
// shares: started as another program's client would start one, and stopped with
// their synthesis modules when the test ends.
namespace SpeechServers {

// The socket every client finds by default under that runtime directory.
QString defaultSocket(const QString& runtimeDirectory);
// Started as libspeechd's autospawn does: detached, not this program's child. The
// reason it was not, or "".
QString startDetached(const QString& socket);
// The processes whose name matches the pattern and that run with that runtime directory.
QList<qint64> processesOf(const QString& runtimeDirectory, const QString& pattern);
// The processes whose parent is that one (a server's synthesis modules).
QList<qint64> childrenOf(qint64 parent);
// The pid of the server of that runtime directory, or -1.
qint64 serverPid(const QString& runtimeDirectory);
// Kills the processes (servers, or their synthesis modules when the pattern is
// "^sd_") that run with that runtime directory.
void killAll(const QString& runtimeDirectory, const QString& pattern = QStringLiteral("^speech-dispatch"));

// Runs a program (a speech client such as spd-say) to its end, and kills it once the
// bound has passed: a client of a server that lost its voice module may wait for an
// answer for ever. Why it did not end well, naming what was waited for, or "".
QString runWithin(int timeoutMs, const QString& program, const QStringList& arguments);

} // namespace SpeechServers
