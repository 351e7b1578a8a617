// Whether asking speech-dispatcher for its voices while it says a name makes it break
// the name off and say it again ("李—李四"). A bare SSIP client starts a private
// server as rollcall does and says the name over and over by the Mandarin voice, as
// rollcall does; every other try it sends LIST SYNTHESIS_VOICES the moment the name's
// BEGIN arrives, as rollcall does to catch the dummy module. Each try is recorded from
// the test sink, and its voiced length and stretches of voice printed beside those of
// espeak-ng's own rendering, with the times of the BEGIN, the LIST's answer and the
// END. The fault comes and goes, so this is a tool to run, not a test:
//
//   source scripts/test-services.sh && start_test_services
//   build/default/tests/ssip_stutter [--tries N] [--text 李四] [--fresh-server] [--save DIR]
//
// --fresh-server starts a new server for every try; --save writes each try's
// recording to DIR as raw 16 kHz mono s16le.
#include "tests/support/SinkRecording.h"
#include "tests/support/SpeechSimilarity.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Every wait has a bound: a server that stops answering ends the run with the reason.
constexpr int ServerStartMs = 30000;
constexpr int ReplyMs = 10000;
constexpr int SpeechMs = 20000;

// Ends the run, once the server has been stopped on the way out.
struct Failure {
    QString why;
};

[[noreturn]] void die(const QString& why)
{
    throw Failure{why};
}

// What rollcall's heard-name test takes for a name broken off and said again.
bool brokenOffOrRepeated(int voicedMs, int stretches, const SpeechSimilarity::Voicing& reference)
{
    return voicedMs > reference.voicedMs * 13 / 10 || stretches > reference.stretches;
}

// One whole SSIP message: its lines without the code, and the code of the last.
struct Message {
    int code = 0;
    QByteArrayList lines;
};

// An SSIP client on plain POSIX calls, one command at a time as rollcall sends them;
// the events that arrive meanwhile are kept for the caller.
class SsipClient {
public:
    explicit SsipClient(const QString& socketPath)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        if (fd < 0 || std::size_t(path.size()) >= sizeof(address.sun_path))
            die(u"no socket for %1"_s.arg(socketPath));
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
            die(u"cannot connect to %1: %2"_s.arg(socketPath, QString::fromLocal8Bit(std::strerror(errno))));
    }
    ~SsipClient() { ::close(fd); }
    SsipClient(const SsipClient&) = delete;
    SsipClient& operator=(const SsipClient&) = delete;

    void write(const QByteArray& bytes)
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent));
            if (n < 0 && errno != EINTR)
                die(u"writing to the server: "_s + QString::fromLocal8Bit(std::strerror(errno)));
            sent += std::max<ssize_t>(n, 0);
        }
    }

    // The reply to a command; events that come first are kept.
    Message command(const QByteArray& line)
    {
        write(line + "\r\n");
        return reply(line);
    }

    Message reply(const QByteArray& what)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ReplyMs) {
            if (std::optional<Message> message = next(50)) {
                if (message->code / 100 != 7)
                    return *message;
                events.push_back(*message);
            }
        }
        die(u"no reply to \"%1\" within %2 ms"_s.arg(QString::fromUtf8(what)).arg(ReplyMs));
    }

    // The next whole message within the time, or nothing.
    std::optional<Message> next(int timeoutMs)
    {
        if (std::optional<Message> message = parsed())
            return message;
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, timeoutMs) <= 0)
            return std::nullopt;
        char chunk[65536];
        const ssize_t n = ::read(fd, chunk, sizeof(chunk));
        if (n == 0)
            die(u"the server closed the connection"_s);
        if (n > 0)
            buffer.append(chunk, n);
        return parsed();
    }

    std::vector<Message> events;

private:
    std::optional<Message> parsed()
    {
        Message message;
        qsizetype at = 0;
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n", at);
            if (end < 0)
                return std::nullopt;
            const QByteArray line = buffer.sliced(at, end - at);
            at = end + 2;
            message.code = line.left(3).toInt();
            message.lines << line.mid(4);
            if (line.size() < 4 || line[3] != '-') {
                buffer.remove(0, at);
                return message;
            }
        }
    }

    int fd = -1;
    QByteArray buffer;
};

// A private speech-dispatcher 0.11.4, started as rollcall starts its own.
class PrivateServer {
public:
    PrivateServer()
    {
        if (!directory.isValid())
            die(u"no temporary directory"_s);
        server.setProcessChannelMode(QProcess::ForwardedChannels);
        server.start(u"speech-dispatcher"_s, {u"--run-single"_s, u"--timeout"_s, u"600"_s,
                                               u"--communication-method"_s, u"unix_socket"_s,
                                               u"--socket-path"_s, socket(), u"--pid-file"_s,
                                               directory.filePath(u"speechd.pid"_s)});
        if (!server.waitForStarted(5000))
            die(u"speech-dispatcher did not start: "_s + server.errorString());
        QElapsedTimer clock;
        clock.start();
        while (!QFile::exists(socket())) {
            if (clock.elapsed() > ServerStartMs || server.state() == QProcess::NotRunning)
                die(u"speech-dispatcher made no socket within %1 ms"_s.arg(ServerStartMs));
            QThread::msleep(20);
        }
    }
    ~PrivateServer()
    {
        // Its modules go with it once it is told to stop.
        server.terminate();
        if (!server.waitForFinished(5000)) {
            server.kill();
            server.waitForFinished(5000);
        }
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    QString socket() const { return directory.filePath(u"speechd.sock"_s); }

private:
    QTemporaryDir directory;
    QProcess server;
};

// The connection set up as rollcall sets up its own; the Mandarin voice's name and language.
std::pair<QByteArray, QByteArray> setUp(SsipClient& client)
{
    const QByteArray user = qgetenv("USER");
    client.command("SET self CLIENT_NAME " + (user.isEmpty() ? QByteArray("user") : user) + ":rollcall:main");
    for (const char* kind : {"begin", "end", "cancel"})
        client.command(QByteArray("SET self NOTIFICATION ") + kind + " on");
    client.command("SET self PRIORITY message");
    client.command("SET self VOLUME 100");
    client.command("SET self RATE 0");
    const Message voices = client.command("LIST SYNTHESIS_VOICES");
    for (const QByteArray& line : voices.lines) {
        const QByteArrayList fields = line.split('\t');
        if (fields.size() >= 3 && fields[1].toLower() == "cmn-latn-pinyin" && fields[2] == "none")
            return {fields[0], fields[1]};
    }
    die(u"the server lists no cmn-latn-pinyin voice"_s);
}

struct Try {
    int voicedMs;
    int stretches;
    // From the SPEAK's reply: to the BEGIN, to the LIST's reply, to the END.
    qint64 beginMs = -1;
    qint64 listedMs = -1;
    qint64 endMs = -1;
};

// One name, a fresh stop: recorded from before it is handed over until it has ended.
Try say(SsipClient& client, const std::pair<QByteArray, QByteArray>& voice, const QString& text,
        bool listOnBegin, const QString& savedAs)
{
    SinkRecording recording;
    if (!recording.start())
        die(u"parec did not start"_s);
    if (!recording.waitUntilRecording(ReplyMs))
        die(u"parec recorded nothing from the test sink within %1 ms"_s.arg(ReplyMs));
    client.command("SET self LANGUAGE " + voice.second);
    client.command("SET self SYNTHESIS_VOICE " + voice.first);
    client.events.clear();
    if (client.command("SPEAK").code != 230)
        die(u"SPEAK refused"_s);
    const Message queued = client.command(text.toUtf8() + "\r\n.");
    if (queued.code != 225 || queued.lines.isEmpty())
        die(u"the name was not queued"_s);
    const QByteArray id = queued.lines.first();

    Try result{};
    bool begun = false;
    bool ended = false;
    QElapsedTimer clock;
    clock.start();
    while (!ended) {
        if (clock.elapsed() > SpeechMs)
            die(u"no %1 of message %2 within %3 ms"_s.arg(begun ? u"END"_s : u"BEGIN"_s,
                                                             QString::fromLatin1(id)).arg(SpeechMs));
        std::vector<Message> events;
        std::swap(events, client.events);
        if (std::optional<Message> message = client.next(10); message && message->code / 100 == 7)
            events.push_back(*message);
        for (const Message& event : events) {
            if (event.lines.value(0) != id)
                continue;
            if (event.code == 701 && !begun) {
                begun = true;
                result.beginMs = clock.elapsed();
                if (listOnBegin) {
                    client.command("LIST SYNTHESIS_VOICES");
                    result.listedMs = clock.elapsed();
                }
            }
            if (event.code == 702 || event.code == 703) {
                ended = true;
                result.endMs = clock.elapsed();
            }
        }
        recording.recordedMs();
    }
    if (!recording.waitForSpeechToEnd(SpeechMs))
        die(u"the sink did not fall silent within %1 ms of the END"_s.arg(SpeechMs));
    const QByteArray pcm = recording.pcm();
    if (!savedAs.isEmpty()) {
        QFile file(savedAs);
        if (!file.open(QIODevice::WriteOnly) || file.write(pcm) != pcm.size())
            die(u"cannot write "_s + savedAs);
    }
    const SpeechSimilarity::Voicing voicing = SpeechSimilarity::voicing(SpeechSimilarity::fromPcm(pcm));
    result.voicedMs = voicing.voicedMs;
    result.stretches = voicing.stretches;
    return result;
}

} // namespace

int run(const QStringList& arguments)
{
    int tries = 6;
    QString text = u"李四"_s;
    QString saveDirectory;
    bool freshServer = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool valued = i + 1 < arguments.size();
        if (argument == u"--tries" && valued)
            tries = arguments[++i].toInt();
        else if (argument == u"--text" && valued)
            text = arguments[++i];
        else if (argument == u"--fresh-server")
            freshServer = true;
        else if (argument == u"--save" && valued)
            saveDirectory = arguments[++i];
        else
            die(u"usage: ssip_stutter [--tries N] [--text NAME] [--fresh-server] [--save DIR]"_s);
    }
    if (tries < 1)
        die(u"--tries wants a positive number"_s);
    if (!SinkRecording::available())
        die(u"no PulseAudio server with the rollcall_test sink (source scripts/test-services.sh; start_test_services)"_s);
    // Its own sink, so that it hears neither test runs beside it nor they it.
    if (!SinkRecording::useOwnSink())
        die(u"no null sink of its own could be loaded"_s);
    if (!saveDirectory.isEmpty() && !QDir().mkpath(saveDirectory))
        die(u"cannot make "_s + saveDirectory);

    // The reference: espeak-ng's own rendering of the same text by the same voice.
    QString error;
    const std::optional<SpeechSimilarity::Samples> reference = SpeechSimilarity::espeakRendering(u"cmn-latn-pinyin"_s, text, &error);
    if (!reference)
        die(error);
    const SpeechSimilarity::Voicing referenceVoicing = SpeechSimilarity::voicing(*reference);
    std::printf("espeak-ng's own rendering of %s: %d ms voiced, %d stretch(es)\n", qPrintable(text),
                referenceVoicing.voicedMs, referenceVoicing.stretches);

    std::unique_ptr<PrivateServer> server;
    std::unique_ptr<SsipClient> client;
    std::pair<QByteArray, QByteArray> voice;
    const auto connect = [&] {
        client.reset();
        server.reset();
        server = std::make_unique<PrivateServer>();
        client = std::make_unique<SsipClient>(server->socket());
        voice = setUp(*client);
    };
    connect();
    std::printf("voice \"%s\" (%s)\n", voice.first.constData(), voice.second.constData());

    // The two kinds of try take turns, so that load and a warming server fall on both alike.
    std::vector<Try> results[2];
    for (int n = 0; n < tries; ++n) {
        for (const bool list : {true, false}) {
            if (freshServer && (n > 0 || !list))
                connect();
            const QString saved = saveDirectory.isEmpty()
                ? QString()
                : u"%1/%2-%3.raw"_s.arg(saveDirectory, list ? u"list"_s : u"plain"_s).arg(n + 1);
            const Try result = say(*client, voice, text, list, saved);
            results[list].push_back(result);
            std::printf("try %2d %-12s %4d ms voiced, %d stretch(es); BEGIN %lld ms, LIST answered %lld ms, "
                        "END %lld ms after the SPEAK%s\n", n + 1, list ? "with LIST" : "without LIST",
                        result.voicedMs, result.stretches, result.beginMs, result.listedMs, result.endMs,
                        brokenOffOrRepeated(result.voicedMs, result.stretches, referenceVoicing)
                            ? "  <- broken off and said again"
                            : "");
            std::fflush(stdout);
        }
    }
    for (const bool list : {true, false}) {
        const std::vector<Try>& all = results[list];
        const auto stuttered = std::count_if(all.begin(), all.end(), [&](const Try& t) {
            return brokenOffOrRepeated(t.voicedMs, t.stretches, referenceVoicing);
        });
        std::printf("%-13s %lld of %d tries broken off and said again (over 1.3 times the voiced length "
                    "of espeak-ng's rendering, or in more stretches)\n",
                    list ? "with LIST:" : "without LIST:", static_cast<long long>(stuttered), tries);
    }
    return 0;
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    try {
        return run(app.arguments());
    } catch (const Failure& failure) {
        std::fprintf(stderr, "ssip_stutter: %s\n", qPrintable(failure.why));
        return 1;
    }
}
