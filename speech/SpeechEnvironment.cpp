#include "speech/SpeechEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

QString configHome()
{
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    return home.isEmpty() ? QDir::homePath() + u"/.config"_s : home;
}

const QString SystemConfig = u"/etc/speech-dispatcher/speechd.conf"_s;

// PULSE_SERVER is a list of addresses; only a local socket can be looked for.
bool pulseServerReachable(const QString& servers)
{
    for (QString server : servers.split(u' ', Qt::SkipEmptyParts)) {
        // "{machine id}address": an address for that machine only.
        if (server.startsWith(u'{'))
            server = server.section(u'}', 1);
        if (server.startsWith(u"unix:"))
            server = server.sliced(5);
        if (!server.startsWith(u'/') || QFileInfo::exists(server))
            return true;
    }
    return false;
}

} // namespace

QString runtimeDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

std::optional<QString> userServerSocket()
{
    const QByteArray address = qgetenv("SPEECHD_ADDRESS");
    if (!address.isEmpty()) {
        if (address.startsWith("unix_socket:"))
            return QFile::decodeName(address.sliced(12));
        if (address != "unix_socket")
            return std::nullopt;
    }
    return runtimeDirectory() + u"/speech-dispatcher/speechd.sock"_s;
}

QString speechServerProgram()
{
    return QStandardPaths::findExecutable(u"speech-dispatcher"_s);
}

SpeechServerConfig speechServerConfig()
{
    const QString user = configHome() + u"/speech-dispatcher/speechd.conf"_s;
    const QString file = QFileInfo(user).isFile() ? user : SystemConfig;
    QFile config(file);
    return parseSpeechServerConfig(file, config.open(QIODevice::ReadOnly) ? config.readAll() : QByteArray());
}

SpeechServerConfig parseSpeechServerConfig(const QString& file, const QByteArray& contents)
{
    // The server's own test for it, which a comment sign before it defeats.
    static const QRegularExpression autoSpawn(u"^ *DisableAutoSpawn"_s, QRegularExpression::MultilineOption);
    static const QRegularExpression outputs(u"^\\s*AudioOutputMethod\\s+\"?([^\"\\s]*)"_s,
                                            QRegularExpression::MultilineOption);
    const QString text = QString::fromUtf8(contents);
    SpeechServerConfig config{file, autoSpawn.match(text).hasMatch(), {}};
    // The last setting is the one that holds.
    for (const QRegularExpressionMatch& match : outputs.globalMatch(text))
        config.audioOutputs = match.captured(1).toLower().split(u',', Qt::SkipEmptyParts);
    return config;
}

bool soundOutputAvailable(const SpeechServerConfig& config)
{
    for (const QString& output : config.audioOutputs) {
        if (output != u"pulse")
            return true;
    }
    if (qEnvironmentVariableIsSet("PULSE_SERVER"))
        return pulseServerReachable(qEnvironmentVariable("PULSE_SERVER"));
    QStringList sockets;
    const QString pulseRuntime = qEnvironmentVariable("PULSE_RUNTIME_PATH");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!pulseRuntime.isEmpty()) {
        sockets << pulseRuntime + u"/native"_s;
    } else if (!runtime.isEmpty()) {
        sockets << runtime + u"/pulse/native"_s;
    } else {
        // Without a runtime directory PulseAudio keeps its socket under the user's settings.
        const QDir pulse(configHome() + u"/pulse"_s);
        for (const QString& machine : pulse.entryList({u"*-runtime"_s}, QDir::Dirs | QDir::NoDotAndDotDot))
            sockets << pulse.filePath(machine + u"/native"_s);
    }
    if (!runtime.isEmpty())
        sockets << runtime + u"/pipewire-0"_s;
    for (const QString& socket : sockets) {
        if (QFileInfo::exists(socket))
            return true;
    }
    return false;
}
