#include "speech/SpeechEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString configHome()
{
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    return home.isEmpty() ? QDir::homePath() + u"/.config"_s : home;
}

const QString SystemConfig = u"/etc/speech-dispatcher/speechd.conf"_s;

// The value of an option's last setting, the one that holds; empty when not set.
QString lastSetting(const QString& text, const QString& option)
{
    const QRegularExpression setting(u"^\\s*"_s + option + u"\\s+\"?([^\"\\s]*)"_s,
                                     QRegularExpression::MultilineOption);
    QString value;
    for (const QRegularExpressionMatch& match : setting.globalMatch(text))
        value = match.captured(1);
    return value;
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

// A device the server's output opens for playing (mode as access() takes it).
bool opens(const QString& device, int mode)
{
    return ::access(QFile::encodeName(device).constData(), mode) == 0;
}

// What libpulse takes from client.conf.
struct PulseClientConf {
    QString defaultServer;
    // Debian's libpulse starts no server of its own unless client.conf says so.
    bool autospawn = false;
    QString daemonBinary;
};

std::optional<bool> pulseBoolean(const QString& value)
{
    const QString word = value.toLower();
    if (word == u"1" || word == u"y" || word == u"yes" || word == u"true" || word == u"on")
        return true;
    if (word == u"0" || word == u"n" || word == u"no" || word == u"false" || word == u"off")
        return false;
    return std::nullopt;
}

// "key = value" lines; '#' and ';' begin a comment. The last setting holds.
void readPulseClientConf(const QByteArray& contents, PulseClientConf& conf)
{
    for (QByteArray line : contents.split('\n')) {
        const auto comment = std::find_if(line.cbegin(), line.cend(), [](char c) { return c == '#' || c == ';'; });
        line.truncate(comment - line.cbegin());
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.first(equals).trimmed();
        const QString value = QString::fromUtf8(line.sliced(equals + 1).trimmed());
        if (key == "default-server") {
            conf.defaultServer = value;
        } else if (key == "daemon-binary") {
            conf.daemonBinary = value;
        } else if (key == "autospawn") {
            if (const std::optional<bool> on = pulseBoolean(value))
                conf.autospawn = *on;
        }
    }
}

// The session's files and variables, looked at as the server's sound outputs use them.
class SoundLookup {
public:
    SoundLookup(const SpeechServerConfig& config, const SoundSession& session) : config(config), session(session) {}

    bool offers(const QString& output) const
    {
        if (output == u"pulse")
            return pulse();
        if (output == u"alsa")
            return alsa();
        if (output == u"oss")
            return opens(config.ossDevice.isEmpty() ? system(u"/dev/dsp"_s) : config.ossDevice, W_OK);
        // NAS plays to a network server (localhost:5450 unless AudioNASServer names
        // another), which nothing here connects to; libao's open only picks a driver
        // and never fails. Both are trusted. No other name has a plugin to open.
        return output == u"nas" || output == u"libao";
    }

private:
    QString variable(const char* name) const { return session.environment.value(QString::fromLatin1(name)); }
    bool isSet(const char* name) const { return session.environment.contains(QString::fromLatin1(name)); }
    QString system(const QString& path) const { return session.root + path; }

    QString home() const
    {
        const QString home = variable("HOME");
        return home.isEmpty() ? QDir::homePath() : home;
    }
    QString configHome() const
    {
        const QString config = variable("XDG_CONFIG_HOME");
        return config.isEmpty() ? home() + u"/.config"_s : config;
    }

    // The first machine-id file that opens, else the host name, as libpulse finds it.
    QString machineId() const
    {
        for (const QString& file : {system(u"/etc/machine-id"_s), system(u"/var/lib/dbus/machine-id"_s)}) {
            QFile id(file);
            if (!id.open(QIODevice::ReadOnly))
                continue;
            const QString line = QString::fromUtf8(id.readLine(64)).trimmed();
            if (!line.isEmpty())
                return line;
            break;
        }
        return QSysInfo::machineHostName();
    }

    // PulseAudio's one client.conf: PULSE_CLIENTCONFIG's, else the user's (under
    // ~/.config whatever XDG_CONFIG_HOME says), else the system's. A file there that
    // cannot be read leaves libpulse without one.
    QString pulseClientConfFile() const
    {
        if (isSet("PULSE_CLIENTCONFIG")) {
            const QFileInfo file(variable("PULSE_CLIENTCONFIG"));
            return file.isReadable() ? file.filePath() : QString();
        }
        QStringList files;
        if (isSet("PULSE_CONFIG_PATH"))
            files << variable("PULSE_CONFIG_PATH") + u"/client.conf"_s;
        else
            files << home() + u"/.pulse/client.conf"_s << home() + u"/.config/pulse/client.conf"_s;
        files << system(u"/etc/pulse/client.conf"_s);
        for (const QString& name : files) {
            const QFileInfo file(name);
            if (file.exists())
                return file.isReadable() ? name : QString();
        }
        return {};
    }

    // That file, then those in its ".d" folder by name.
    PulseClientConf pulseClientConf() const
    {
        PulseClientConf conf;
        conf.daemonBinary = system(u"/usr/bin/pulseaudio"_s);
        if (const QString main = pulseClientConfFile(); !main.isEmpty()) {
            QStringList files{main};
            const QDir more(main + u".d"_s);
            for (const QString& name : more.entryList({u"*.conf"_s}, QDir::Files, QDir::Name))
                files << more.filePath(name);
            for (const QString& name : files) {
                QFile file(name);
                if (file.open(QIODevice::ReadOnly))
                    readPulseClientConf(file.readAll(), conf);
            }
        }
        if (isSet("PULSE_BINARY"))
            conf.daemonBinary = variable("PULSE_BINARY");
        return conf;
    }

    // Where the user's own PulseAudio keeps its socket.
    std::optional<QString> pulseRuntimeDirectory() const
    {
        if (isSet("PULSE_RUNTIME_PATH")) {
            const QString path = variable("PULSE_RUNTIME_PATH");
            return path.isEmpty() ? std::nullopt : std::optional(path);
        }
        const QString runtime = variable("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty()) {
            // libpulse refuses another user's runtime directory (under sudo -E, say).
            const QFileInfo directory(runtime);
            if (directory.exists() && directory.ownerId() != session.user)
                return std::nullopt;
            return runtime + u"/pulse"_s;
        }
        // Without one, a folder of this machine's under the user's settings.
        const QString old = home() + u"/.pulse"_s;
        return (exists(old) ? old : configHome() + u"/pulse"_s) + u'/' + machineId() + u"-runtime"_s;
    }

    // Addresses apart by spaces. Only a local socket can be looked for; a network
    // address is trusted.
    bool anyPulseServer(const QString& servers) const
    {
        static const QRegularExpression spaces(u"\\s+"_s);
        for (QString server : servers.split(spaces, Qt::SkipEmptyParts)) {
            // "{machine id}address": an address on that machine only.
            if (server.startsWith(u'{')) {
                const QString here = u'{' + machineId() + u'}';
                if (!server.startsWith(here))
                    continue;
                server = server.sliced(here.size());
            }
            if (server.startsWith(u"unix:"))
                server = server.sliced(5);
            else if (!server.startsWith(u'/'))
                return true;
            if (exists(server))
                return true;
        }
        return false;
    }

    // The servers libpulse would try, in its order.
    bool pulse() const
    {
        const PulseClientConf conf = pulseClientConf();
        // PULSE_SERVER names the servers and keeps libpulse from starting one;
        // client.conf's default-server only names them.
        const bool named = isSet("PULSE_SERVER");
        const QString servers = named ? variable("PULSE_SERVER") : conf.defaultServer;
        if (named || !servers.isEmpty()) {
            if (anyPulseServer(servers))
                return true;
        } else {
            // The user's own server, then the system-wide one (/run/pulse, through
            // Debian's /var/run link).
            const std::optional<QString> runtime = pulseRuntimeDirectory();
            if ((runtime && exists(*runtime + u"/native"_s)) || exists(system(u"/var/run/pulse/native"_s)))
                return true;
        }
        // Where client.conf allows it, libpulse starts the user's server itself; never as root.
        return !named && conf.autospawn && session.user != 0 && QFileInfo(conf.daemonBinary).isExecutable();
    }

    QString pipewireSocket() const
    {
        const QString runtime = variable("PIPEWIRE_RUNTIME_DIR");
        return (runtime.isEmpty() ? variable("XDG_RUNTIME_DIR") : runtime) + u"/pipewire-0"_s;
    }

    // ALSA's default device is a sound card's, unless a configuration sends it
    // elsewhere: Debian's PulseAudio hook while that server runs, pipewire-alsa's to
    // PipeWire, or settings of the system's or the user's own, which are trusted.
    bool alsa() const
    {
        const QDir sound(system(u"/dev/snd"_s));
        for (const QString& device : sound.entryList({u"pcmC*D*p"_s}, QDir::Files | QDir::System)) {
            if (opens(sound.filePath(device), R_OK | W_OK))
                return true;
        }
        const QString hooks = system(u"/etc/alsa/conf.d/"_s);
        if (exists(hooks + u"99-pipewire-default.conf"_s) && exists(pipewireSocket()))
            return true;
        if (exists(hooks + u"99-pulse.conf"_s) && pulse())
            return true;
        return exists(system(u"/etc/asound.conf"_s)) || exists(home() + u"/.asoundrc"_s)
            || exists(configHome() + u"/alsa/asoundrc"_s);
    }

    const SpeechServerConfig& config;
    const SoundSession& session;
};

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
    const QString text = QString::fromUtf8(contents);
    SpeechServerConfig config;
    config.file = file;
    config.autoSpawnDisabled = autoSpawn.match(text).hasMatch();
    config.audioOutputs = lastSetting(text, u"AudioOutputMethod"_s).toLower().split(u',', Qt::SkipEmptyParts);
    config.ossDevice = lastSetting(text, u"AudioOSSDevice"_s);
    return config;
}

SoundSession SoundSession::current()
{
    return {QProcessEnvironment::systemEnvironment(), {}, ::getuid()};
}

bool soundOutputAvailable(const SpeechServerConfig& config)
{
    return soundOutputAvailable(config, SoundSession::current());
}

bool soundOutputAvailable(const SpeechServerConfig& config, const SoundSession& session)
{
    const SoundLookup lookup(config, session);
    // The server plays through the first output in its list that opens.
    const QStringList outputs = config.audioOutputs.isEmpty() ? QStringList{u"pulse"_s} : config.audioOutputs;
    return std::any_of(outputs.cbegin(), outputs.cend(), [&lookup](const QString& output) {
        return lookup.offers(output);
    });
}
