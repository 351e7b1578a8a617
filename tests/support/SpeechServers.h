#pragma once

#include <QList>
#include <QString>

// The speech servers of a test's own runtime directory, which no desktop program
// shares: started as another program's client would start one, and stopped with
// their synthesis modules when the test ends.
namespace SpeechServers {

// The socket every client finds by default under that runtime directory.
QString defaultSocket(const QString& runtimeDirectory);
// Started as libspeechd's autospawn does: detached, not this program's child.
bool startDetached(const QString& socket);
// The processes whose name matches the pattern and that run with that runtime directory.
QList<qint64> processesOf(const QString& runtimeDirectory, const QString& pattern);
// The pid of the server of that runtime directory, or -1.
qint64 serverPid(const QString& runtimeDirectory);
// Kills the processes (servers, or their synthesis modules when the pattern is
// "^sd_") that run with that runtime directory.
void killAll(const QString& runtimeDirectory, const QString& pattern = QStringLiteral("^speech-dispatch"));

} // namespace SpeechServers
