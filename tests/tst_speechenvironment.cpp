/*
 * Checks the verdict of soundOutputAvailable() row by row, without touching the sound setup of the
 * machine that runs the tests. Each row names a server configuration, sockets to bind, files to
 * place, environment changes and a user; the test puts the sockets and files on disk, builds a
 * SoundSession from the rest and compares the verdict with the expected one. One further test asks
 * the same question with the rights of nobody, and another covers the OSS device setting by
 * parsing alone. The folder and the list of open sockets are shared state, renewed around each
 * row, so init() has to run before any path is expanded.
 */
#include "speech/SpeechEnvironment.h"

#include "support/AsNobody.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

using Files = QMap<QString, QByteArray>;

// Whether a speech server started now would find a sound output, against sessions
// built in a folder of their own: runtime directories with real sockets in them,
// PulseAudio's client.conf, ALSA's settings and device files under a stand-in root.
// In paths, contents and variables, @tmp, @root, @home and @run stand for the folder,
// the system's root, the home directory and the runtime directory.
class SpeechEnvironmentTest : public QObject {
    Q_OBJECT
private slots:
    // QTest runs this before each data row as well as before each plain test, so no row sees the
    // sockets or files of the one before.
    void init()
    {
        folder.emplace();
        QVERIFY(folder->isValid());
        for (const char* directory : {"root", "home", "run"})
            QVERIFY(QDir(folder->path()).mkdir(QString::fromLatin1(directory)));
    }
    // Closing a bound Unix socket leaves its path on disk; the entry goes when the folder is
    // removed with everything in it.
    void cleanup()
    {
        for (const int socket : sockets)
            ::close(socket);
        sockets.clear();
        folder.reset();
    }

    void soundOutputIsFoundWhereTheServerLooks_data()
    {
        // The values streamed in by row() must follow the order and types of these columns, and
        // the QFETCH names must match them.
        QTest::addColumn<QByteArray>("speechdConf");
        QTest::addColumn<QStringList>("sockets");
        QTest::addColumn<Files>("files");
        QTest::addColumn<QStringList>("environment"); // NAME=value sets, NAME alone unsets
        QTest::addColumn<QString>("user");            // self, root or another
        QTest::addColumn<bool>("available");

        const QByteArray pulse; // no AudioOutputMethod: PulseAudio
        const QByteArray alsa = "AudioOutputMethod \"alsa\"\n";
        const QString userConf = u"@home/.config/pulse/client.conf"_s;
        const QString systemConf = u"@root/etc/pulse/client.conf"_s;
        // A row that stops after the verdict runs as the user of the test process, with HOME and
        // XDG_RUNTIME_DIR set and nothing else in its environment.
        auto row = [](const char* name, const QByteArray& conf, const QStringList& sockets, const Files& files,
                      bool available, const QStringList& environment = {}, const QString& user = u"self"_s) {
            QTest::newRow(name) << conf << sockets << files << environment << user << available;
        };

        row("nothing", pulse, {}, {}, false);
        row("PipeWire without pipewire-pulse", pulse, {u"@run/pipewire-0"_s}, {}, false);
        row("PulseAudio in the runtime directory", pulse, {u"@run/pulse/native"_s}, {}, true);
        row("PipeWire with pipewire-pulse", pulse, {u"@run/pipewire-0"_s, u"@run/pulse/native"_s}, {}, true);
        row("system-wide PulseAudio", pulse, {u"@root/var/run/pulse/native"_s}, {}, true);
        row("PULSE_RUNTIME_PATH", pulse, {u"@tmp/pulse-runtime/native"_s}, {}, true,
            {u"PULSE_RUNTIME_PATH=@tmp/pulse-runtime"_s});
        row("PULSE_RUNTIME_PATH elsewhere than the socket", pulse, {u"@run/pulse/native"_s}, {}, false,
            {u"PULSE_RUNTIME_PATH=@tmp/pulse-runtime"_s});
        // The socket is where XDG_RUNTIME_DIR points, but the test process owns that directory
        // while the session claims a different uid, so it must not count.
        row("another user's runtime directory", pulse, {u"@run/pulse/native"_s}, {}, false, {}, u"another"_s);
        // Having no '=', the change removes XDG_RUNTIME_DIR. The folder in the home directory is
        // then chosen by machine-id: 0123abcd, without its line end, gives 0123abcd-runtime. In
        // the next row the folder is 4567ef01-runtime, which does not match.
        row("no runtime directory: this machine's folder", pulse, {u"@home/.config/pulse/0123abcd-runtime/native"_s},
            {{u"@root/etc/machine-id"_s, "0123abcd\n"}}, true, {u"XDG_RUNTIME_DIR"_s});
        row("no runtime directory: another machine's folder", pulse, {u"@home/.config/pulse/4567ef01-runtime/native"_s},
            {{u"@root/etc/machine-id"_s, "0123abcd\n"}}, false, {u"XDG_RUNTIME_DIR"_s});

        row("PULSE_SERVER: a socket", pulse, {u"@tmp/sound"_s}, {}, true, {u"PULSE_SERVER=unix:@tmp/sound"_s});
        row("PULSE_SERVER: a bare path", pulse, {u"@tmp/sound"_s}, {}, true, {u"PULSE_SERVER=@tmp/sound"_s});
        row("PULSE_SERVER: nothing there, whatever the runtime directory holds", pulse, {u"@run/pulse/native"_s}, {},
            false, {u"PULSE_SERVER=unix:@tmp/nowhere"_s});
        // A TCP server counts as available without being contacted: the addresses in this table
        // belong to a range reserved for documentation, so no verdict can hang on a reply.
        row("PULSE_SERVER: another machine", pulse, {}, {}, true, {u"PULSE_SERVER=tcp:192.0.2.1:4713"_s});
        // Set but empty is not the same as unset: the socket in the runtime directory would
        // otherwise be found, as in the row without PULSE_SERVER.
        row("PULSE_SERVER: empty", pulse, {u"@run/pulse/native"_s}, {}, false, {u"PULSE_SERVER="_s});
        // The two spaces are deliberate input: a wider gap between entries must not end the list
        // or hide the second address.
        row("PULSE_SERVER: the second of a list", pulse, {u"@tmp/sound"_s}, {}, true,
            {u"PULSE_SERVER=unix:@tmp/nowhere  unix:@tmp/sound"_s});
        row("PULSE_SERVER: this machine's address", pulse, {u"@tmp/sound"_s},
            {{u"@root/etc/machine-id"_s, "0123abcd\n"}}, true, {u"PULSE_SERVER={0123abcd}unix:@tmp/sound"_s});
        // The same kind of TCP address passes without a prefix. Here the machine id in braces
        // differs from the one in machine-id, so the entry is skipped and none remains.
        row("PULSE_SERVER: another machine's address", pulse, {}, {{u"@root/etc/machine-id"_s, "0123abcd\n"}}, false,
            {u"PULSE_SERVER={4567ef01}tcp:192.0.2.1"_s});
        row("PULSE_SERVER over client.conf", pulse, {}, {{userConf, "default-server = tcp:192.0.2.1\n"}}, false,
            {u"PULSE_SERVER=unix:@tmp/nowhere"_s});

        row("client.conf: a socket", pulse, {u"@tmp/sound"_s}, {{userConf, "default-server = unix:@tmp/sound\n"}},
            true);
        row("client.conf: nothing there, whatever the runtime directory holds", pulse, {u"@run/pulse/native"_s},
            {{userConf, "default-server = unix:@tmp/nowhere\n"}}, false);
        row("client.conf: another machine", pulse, {}, {{userConf, "default-server=tcp:192.0.2.1:4713\n"}}, true);
        row("client.conf: commented out", pulse, {},
            {{userConf, "; default-server = tcp:192.0.2.1\n# default-server = tcp:192.0.2.2\n"}}, false);
        row("client.conf: the system's", pulse, {u"@tmp/sound"_s}, {{systemConf, "default-server = @tmp/sound\n"}},
            true);
        // The main file holds only a comment, so a true verdict can come only from the file in
        // client.conf.d.
        row("client.conf: the system's, in its .d folder", pulse, {},
            {{systemConf, "; nothing here\n"},
             {systemConf + u".d/50-server.conf"_s, "default-server = tcp:192.0.2.1\n"}},
            true);
        // The files are alternatives, not layers: a user's client.conf that sets nothing still
        // keeps the system's default-server from being read.
        row("client.conf: the user's, and not the system's", pulse, {},
            {{userConf, "; nothing here\n"}, {systemConf, "default-server = tcp:192.0.2.1\n"}}, false);
        row("client.conf: PULSE_CLIENTCONFIG's, and not the user's", pulse, {},
            {{u"@tmp/client.conf"_s, "default-server = tcp:192.0.2.1\n"}, {userConf, "; nothing here\n"}}, true,
            {u"PULSE_CLIENTCONFIG=@tmp/client.conf"_s});

        const QString daemon = u"@tmp/pulseaudio"_s;
        // placeFile() expands @tmp in contents too, so daemon-binary ends up naming the very
        // script that is placed at the daemon path.
        const QByteArray spawn = "autospawn = yes\ndaemon-binary = @tmp/pulseaudio\n";
        // The session runs as another user because root is refused autospawn: with the default
        // user this row would fail whenever the tests themselves run as root.
        row("autospawn", pulse, {}, {{daemon, "#!/bin/sh\n"}, {userConf, spawn}}, true, {}, u"another"_s);
        row("autospawn as root", pulse, {}, {{daemon, "#!/bin/sh\n"}, {userConf, spawn}}, false, {}, u"root"_s);
        row("autospawn past PULSE_SERVER", pulse, {}, {{daemon, "#!/bin/sh\n"}, {userConf, spawn}}, false,
            {u"PULSE_SERVER=unix:@tmp/nowhere"_s}, u"another"_s);
        row("autospawn without the daemon", pulse, {}, {{userConf, spawn}}, false, {}, u"another"_s);
        // Files in the .d folder are read after client.conf and the later value wins, so yes
        // followed by no leaves autospawn off.
        row("autospawn switched off again in .d", pulse, {},
            {{daemon, "#!/bin/sh\n"}, {userConf, spawn}, {userConf + u".d/90-off.conf"_s, "autospawn = no\n"}}, false,
            {}, u"another"_s);

        row("ALSA: no sound card", alsa, {}, {}, false);
        // The last letter of the device name decides: p is playback, c is capture. The files are
        // empty and ordinary, so the name and the access to it are all there is to go by.
        row("ALSA: a playback device", alsa, {}, {{u"@root/dev/snd/pcmC0D0p"_s, {}}}, true);
        row("ALSA: a capture device only", alsa, {}, {{u"@root/dev/snd/pcmC0D0c"_s, {}}}, false);
        // Routing through PulseAudio needs both halves, the hook file and a server's socket. The
        // next two rows take away one each and expect no output.
        row("ALSA: through PulseAudio", alsa, {u"@run/pulse/native"_s},
            {{u"@root/etc/alsa/conf.d/99-pulse.conf"_s, {}}}, true);
        row("ALSA: PulseAudio's hook, no server", alsa, {}, {{u"@root/etc/alsa/conf.d/99-pulse.conf"_s, {}}}, false);
        row("ALSA: PulseAudio without the hook", alsa, {u"@run/pulse/native"_s}, {}, false);
        row("ALSA: through PipeWire", alsa, {u"@run/pipewire-0"_s},
            {{u"@root/etc/alsa/conf.d/99-pipewire-default.conf"_s, {}}}, true);
        row("ALSA: PipeWire without pipewire-alsa", alsa, {u"@run/pipewire-0"_s}, {}, false);
        // An empty file is enough: custom ALSA settings count by being there, whatever they say.
        row("ALSA: the system's own settings", alsa, {}, {{u"@root/etc/asound.conf"_s, {}}}, true);
        row("ALSA: the user's own settings", alsa, {}, {{u"@home/.asoundrc"_s, {}}}, true);

        row("OSS: no device", "AudioOutputMethod oss\n", {}, {}, false);
        row("OSS: /dev/dsp", "AudioOutputMethod oss\n", {}, {{u"@root/dev/dsp"_s, {}}}, true);
        row("OSS: the device in the settings", "AudioOutputMethod oss\nAudioOSSDevice \"@tmp/dsp1\"\n", {},
            {{u"@tmp/dsp1"_s, {}}, {u"@root/dev/dsp"_s, {}}}, true);
        row("OSS: not the device in the settings", "AudioOutputMethod oss\nAudioOSSDevice \"@tmp/dsp1\"\n", {},
            {{u"@root/dev/dsp"_s, {}}}, false);

        // One usable output in the list is enough: pulse finds no server here, and alsa finds the
        // playback device of card 1.
        row("PulseAudio first, ALSA there", "AudioOutputMethod \"pulse,alsa\"\n", {},
            {{u"@root/dev/snd/pcmC1D0p"_s, {}}}, true);
        row("PipeWire is no output of the server's", "AudioOutputMethod \"pipewire\"\n", {u"@run/pipewire-0"_s}, {},
            false);
        row("libao opens whatever there is", "AudioOutputMethod \"libao\"\n", {}, {}, true);
        row("NAS is a network server", "AudioOutputMethod \"nas\"\n", {}, {}, true);
    }
    void soundOutputIsFoundWhereTheServerLooks()
    {
        QFETCH(QByteArray, speechdConf);
        QFETCH(QStringList, sockets);
        QFETCH(Files, files);
        QFETCH(QStringList, environment);
        QFETCH(QString, user);
        QFETCH(bool, available);

        // The local sockets are this row's path templates and hide the member of that name, which
        // holds the open descriptors that bindSocket() adds.
        for (const QString& socket : sockets)
            QVERIFY(bindSocket(expand(socket)));
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            QVERIFY(placeFile(expand(file.key()), expand(file.value())));
        // The settings are parsed from memory; the name is just passed along, and no speechd.conf
        // is written. Expanding first turns @tmp in AudioOSSDevice into a real path.
        const SpeechServerConfig config = parseSpeechServerConfig(u"speechd.conf"_s, expand(speechdConf));
        QCOMPARE(soundOutputAvailable(config, session(environment, user)), available);
    }

    // Root opens any device, so a device closed to the user is looked at as nobody.
    void aDeviceTheUserCannotOpenIsNoOutput()
    {
        for (const QString& device : {u"@root/dev/snd/pcmC0D0p"_s, u"@root/dev/dsp"_s}) {
            QVERIFY(placeFile(expand(device), {}));
            // Everyone may read the files and nobody may write them, so a check that settled for
            // read access would wrongly report an output.
            QVERIFY(QFile::setPermissions(expand(device), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        // QTemporaryDir creates its folder for the owner alone. Without this, nobody could not
        // even reach the devices, and the expected result would appear without their permissions
        // being tested.
        QVERIFY(::chmod(QFile::encodeName(folder->path()).constData(), 0755) == 0);
        const SoundSession nobody = session({}, u"another"_s);
        // The verdicts come back as text, one character for each output in loop order, and are
        // compared outside the lambda. A result of "+-" would mean that ALSA was wrongly accepted
        // and OSS rightly refused.
        const QString seen = runAsNobody([&nobody] {
            QString seen;
            for (const char* output : {"alsa", "oss"}) {
                SpeechServerConfig config;
                config.audioOutputs = {QString::fromLatin1(output)};
                seen += soundOutputAvailable(config, nobody) ? u'+' : u'-';
            }
            return seen;
        });
        QCOMPARE(seen, u"--"_s);
    }

    // Covers a commented-out setting, which leaves the device empty, and a repeated one, where the
    // later line wins with or without quotes.
    void serverSettingsNameTheOssDevice_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("device");
        QTest::newRow("not set") << QByteArray("# AudioOSSDevice \"/dev/dsp\"\n") << QString();
        QTest::newRow("the last setting holds")
            << QByteArray("AudioOSSDevice \"/dev/dsp1\"\nAudioOSSDevice /dev/dsp2\n") << u"/dev/dsp2"_s;
    }
    void serverSettingsNameTheOssDevice()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, device);
        QCOMPARE(parseSpeechServerConfig(u"speechd.conf"_s, contents).ossDevice, device);
    }

private:
    // Takes its text by value because replace() edits in place. No placeholder is the beginning of
    // another, so the order of the replacements does not matter.
    QString expand(QString text) const
    {
        const QString tmp = folder->path();
        return text.replace(u"@root"_s, tmp + u"/root"_s)
            .replace(u"@home"_s, tmp + u"/home"_s)
            .replace(u"@run"_s, tmp + u"/run"_s)
            .replace(u"@tmp"_s, tmp);
    }
    QByteArray expand(const QByteArray& text) const { return expand(QString::fromUtf8(text)).toUtf8(); }

    // Scripts are placed executable.
    static bool placeFile(const QString& path, const QByteArray& contents)
    {
        if (!QDir().mkpath(QFileInfo(path).path()) || !writeFile(path, contents))
            return false;
        // Adds execute permission to what the file already has, for contents that begin with "#!";
        // other files keep the permissions they were written with.
        return !contents.startsWith("#!")
            || QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup);
    }

    // A listening socket, as a sound server leaves in place.
    bool bindSocket(const QString& path)
    {
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must leave room for the closing zero that the cleared struct supplies. On Linux
        // sun_path holds 108 bytes, so 107 are usable; the longest path in the table adds 43 to
        // the folder's own. A deep temporary directory thus fails the row instead of binding a
        // shortened name.
        if (size_t(name.size()) >= sizeof address.sun_path)
            return false;
        std::copy(name.cbegin(), name.cend(), address.sun_path);
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return false;
        // Recorded before bind() and listen(), so that cleanup() closes the descriptor even if one
        // of them fails.
        sockets << socket;
        // A stream socket that is bound but not listening refuses connections. Once it listens,
        // the kernel queues a connection although nothing here calls accept().
        return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && ::listen(socket, 1) == 0;
    }

    SoundSession session(const QStringList& changes, const QString& user) const
    {
        SoundSession session;
        session.root = expand(u"@root"_s);
        // Another user is simply the next uid, which need not belong to an account. It differs
        // from the test process and is not 0 even when the tests run as root, where self and root
        // are the same.
        session.user = user == u"self" ? ::getuid() : user == u"root" ? 0 : ::getuid() + 1;
        session.environment.insert(u"HOME"_s, expand(u"@home"_s));
        session.environment.insert(u"XDG_RUNTIME_DIR"_s, expand(u"@run"_s));
        for (const QString& change : changes) {
            // Splits at the first '=', so a value may contain more of them. "PULSE_SERVER=" stores
            // an empty value, while "XDG_RUNTIME_DIR" alone drops the default set above.
            const qsizetype equals = change.indexOf(u'=');
            if (equals < 0)
                session.environment.remove(change);
            else
                session.environment.insert(change.first(equals), expand(change.sliced(equals + 1)));
        }
        return session;
    }

    // Optional so that init() can make a new folder for each row and cleanup() can delete it at a
    // chosen moment, after the sockets are closed.
    std::optional<QTemporaryDir> folder;
    QList<int> sockets;
};

// Runs on QCoreApplication, so the tests need no display. The moc include below is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(SpeechEnvironmentTest)
#include "tst_speechenvironment.moc"
