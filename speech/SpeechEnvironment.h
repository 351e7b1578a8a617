#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What the session offers a speech server, read as speech-dispatcher itself reads it.

// Where this user's speech-dispatcher listens: the unix socket SPEECHD_ADDRESS names,
// or the one in the user's runtime directory that every client finds by default.
// None when the address is not a local socket.
std::optional<QString> userServerSocket();

// The directory for files of this session only: the runtime directory, or, without
// one, the cache directory, as speech-dispatcher's own clients fall back to.
QString runtimeDirectory();

// The program speech-dispatcher on PATH, or empty.
QString speechServerProgram();

// The settings a server started now would read: the user's speechd.conf when there
// is one, else the system's.
struct SpeechServerConfig {
    QString file;
    // A server may be started only by its user: rollcall leaves it to them.
    bool autoSpawnDisabled = false;
    // AudioOutputMethod's list, lower case; empty when not set (PulseAudio).
    QStringList audioOutputs;
};
SpeechServerConfig speechServerConfig();
SpeechServerConfig parseSpeechServerConfig(const QString& file, const QByteArray& contents);

// Whether a server started now has somewhere to play: a PulseAudio or PipeWire
// socket (PULSE_SERVER when set), or an output other than PulseAudio in its settings.
// A server without one locks up on its first name.
bool soundOutputAvailable(const SpeechServerConfig& config);
