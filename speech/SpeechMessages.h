#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

// What the voice says to the teacher, in the window's language.
namespace SpeechMessages {

// The names a failure cost, quoted as written, then why.
QString notSpoken(const QStringList& names, const QString& reason);

QString noAnswer(std::chrono::milliseconds bound);
QString notTheProtocol();
QString closedByServer();
QString cannotReach(const QString& socket, const QString& why);
QString othersSocket(const QString& socket);
QString refused(const QString& serverText);
QString settingRefused(const QString& setting, const QString& serverText);
QString notBegun(std::chrono::milliseconds bound, bool ownServer);
QString notEnded(std::chrono::milliseconds bound);
QString voiceStoppedBeforeIt();
QString onlyRecordedMessage();
QString wentAwayEachTime();
QString notInstalled();
QString didNotStart(std::chrono::milliseconds bound);
QString endedAsItStarted(const QString& serverOutput);
QString cannotStart(const QString& why);
QString autoSpawnDisabled(const QString& configFile);
QString noSoundOutput();
QString noMandarinVoice();

// Added to a failure of a server, according to whose it is.
QString ownServerRestarted();
// A server started in place of one that failed fails again before saying a name.
QString ownServerLeftAsItIs();
QString othersServerLeftRunning();
QString othersServerGivenUp();

} // namespace SpeechMessages
