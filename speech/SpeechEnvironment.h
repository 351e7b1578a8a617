#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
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
    // AudioOutputMethod's list, lower case; empty when not set: the server then plays
    // through PulseAudio, the output Debian's is built with first.
    QStringList audioOutputs;
    // AudioOSSDevice; empty when not set (/dev/dsp).
    QString ossDevice;
};
SpeechServerConfig speechServerConfig();
SpeechServerConfig parseSpeechServerConfig(const QString& file, const QByteArray& contents);

// The session a server started now would play in: the environment it inherits, the
// user it runs as, and the folder the system's own files lie under (empty for the
// real system; a test puts a tree of its own there).
struct SoundSession {
    QProcessEnvironment environment;
    QString root;
    uint user = 0;

    static SoundSession current();
};

// Whether a server started now has somewhere to play: one of the outputs in its
// settings finds what it opens. A server without one locks up on its first name.
// Only files are looked at; nothing is connected to.
bool soundOutputAvailable(const SpeechServerConfig& config);
bool soundOutputAvailable(const SpeechServerConfig& config, const SoundSession& session);
