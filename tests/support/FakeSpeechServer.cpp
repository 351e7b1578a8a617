#include "tests/support/FakeSpeechServer.h"

#include <QFile>
#include <QLocalSocket>

#include <algorithm>
#include <cstring>
#include <utility>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using namespace std::chrono_literals;

// How long each name sounds on a server with sound output.
constexpr auto SpeechLength = 300ms;

// espeak-ng's Mandarin voices come first, as on a real server, the one that reads
// pinyin as English before the one that reads it as Mandarin.
constexpr char VoiceList[] = "249-Chinese (Mandarin, latin as English)\tcmn\tnone\r\n"
                             "249-Chinese (Mandarin, latin as Pinyin)\tcmn-LATN-PINYIN\tnone\r\n"
                             "249-English (America)\ten-US\tnone\r\n"
                             "249 OK VOICE LIST SENT\r\n";

constexpr char EnglishVoiceList[] = "249-English (America)\ten-US\tnone\r\n249 OK VOICE LIST SENT\r\n";

// What a server lists once its voice module has died (speech-dispatcher's dummy.c).
constexpr char DummyVoiceList[] = "249-dummy\ten\tnone\r\n249 OK VOICE LIST SENT\r\n";

const QStringList VoiceTypes = {u"male1"_s,  u"male2"_s,   u"male3"_s,      u"female1"_s,
                                u"female2"_s, u"female3"_s, u"child_male"_s, u"child_female"_s};

// What a killed server leaves: a socket file that nothing listens on.
void leaveSocketFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
}

bool is(const QStringList& words, qsizetype at, QStringView word)
{
    return words.size() > at && words[at].compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

FakeSpeechServer::FakeSpeechServer(const QString& socketPath) : givenSocketPath(socketPath)
{
    endTimer.setSingleShot(true);
    endTimer.callOnTimeout([this] { endSpeaking(); });
    QObject::connect(&server, &QLocalServer::newConnection, &server, [this] { accept(); });
    floodTimer.callOnTimeout([this] {
        const QByteArray lines = QByteArray("700-flood\r\n").repeated(4096);
        for (const std::unique_ptr<Client>& client : clients) {
            if (client->socket)
                client->socket->write(lines);
        }
    });
}

FakeSpeechServer::~FakeSpeechServer()
{
    stop();
}

QString FakeSpeechServer::socketPath() const
{
    return givenSocketPath.isEmpty() ? directory.filePath(u"speechd.sock"_s) : givenSocketPath;
}

bool FakeSpeechServer::start()
{
    if (server.isListening())
        stop();
    clients.clear();
    messages.clear();
    frozen = false;
    delay = 0ms;
    held = false;
    ending = true;
    refusing = false;
    voiceModuleLost = false;
    mandarinOffered = true;
    refusedSetting.clear();
    floodTimer.stop();
    QLocalServer::removeServer(socketPath());
    return server.listen(socketPath());
}

void FakeSpeechServer::stop()
{
    for (const std::unique_ptr<Client>& client : clients)
        close(*client);
    speechQueue.clear();
    endTimer.stop();
    if (server.isListening()) {
        server.close();
        leaveSocketFile(socketPath());
    }
}

void FakeSpeechServer::freeze()
{
    frozen = true;
}

void FakeSpeechServer::answerLate(std::chrono::milliseconds lateBy)
{
    delay = lateBy;
}

void FakeSpeechServer::holdSpeech()
{
    held = true;
}

void FakeSpeechServer::releaseSpeech()
{
    held = false;
    speakNext();
}

void FakeSpeechServer::cancelFromAnotherClient()
{
    cancel([](const Message&) { return true; });
}

void FakeSpeechServer::beginWithoutEnding()
{
    ending = false;
}

void FakeSpeechServer::refuseNames()
{
    refusing = true;
}

void FakeSpeechServer::loseVoiceModule()
{
    voiceModuleLost = true;
}

void FakeSpeechServer::offerNoMandarinVoice()
{
    mandarinOffered = false;
}

void FakeSpeechServer::refuseSetting(const QString& setting)
{
    refusedSetting = setting;
}

void FakeSpeechServer::flood()
{
    floodTimer.start(1);
}

QStringList FakeSpeechServer::commandsWhileSpeaking() const
{
    QStringList all;
    for (const std::unique_ptr<Client>& client : clients)
        all << client->whileSpeaking;
    return all;
}

QList<QStringList> FakeSpeechServer::commands() const
{
    QList<QStringList> all;
    for (const std::unique_ptr<Client>& client : clients)
        all << client->commands;
    return all;
}

int FakeSpeechServer::openConnections() const
{
    return int(std::count_if(clients.begin(), clients.end(), [](const auto& client) { return client->socket; }));
}

QList<FakeSpeechServer::Spoken> FakeSpeechServer::spoken() const
{
    QList<Spoken> all;
    for (const Message& message : messages)
        all << message.spoken;
    return all;
}

void FakeSpeechServer::accept()
{
    while (QLocalSocket* socket = server.nextPendingConnection()) {
        auto client = std::make_unique<Client>();
        Client& c = *client;
        c.id = int(clients.size()) + 1;
        c.socket = socket;
        // The default of a server started with LANG=C.UTF-8.
        c.language = u"en"_s;
        c.answerTimer.setSingleShot(true);
        c.answerTimer.setTimerType(Qt::PreciseTimer);
        c.answerTimer.callOnTimeout([this, &c] { answerDue(c); });
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, &c] { receive(c); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, &c] { close(c); });
        clients.push_back(std::move(client));
        receive(c);
    }
}

// Lines are told apart as they arrive, answered or not: after SPEAK, the text up to
// a lone "." is one message.
void FakeSpeechServer::receive(Client& client)
{
    client.received += client.socket->readAll();
    const std::optional<Clock::time_point> due =
        frozen ? std::nullopt : std::optional(Clock::now() + delay);
    for (qsizetype end; (end = client.received.indexOf("\r\n")) >= 0;) {
        const QString line = QString::fromUtf8(client.received.first(end));
        client.received.remove(0, end + 2);
        if (client.message) {
            if (line == u"."_s) {
                client.unanswered.push_back({client.message->join(u'\n'), true, due});
                client.message.reset();
            } else {
                // A line of text that starts with "." has it doubled.
                *client.message << (line.startsWith(u".."_s) ? line.sliced(1) : line);
            }
            continue;
        }
        client.commands << line;
        if (!speechQueue.empty()) {
            const Message& spoken = messages[std::size_t(speechQueue.front() - 1)];
            if (spoken.spoken.begun && spoken.owner == &client)
                client.whileSpeaking << line;
        }
        client.unanswered.push_back({line, false, due});
        if (is(line.split(u' ', Qt::SkipEmptyParts), 0, u"SPEAK"))
            client.message = QStringList();
    }
    answerDue(client);
}

void FakeSpeechServer::answerDue(Client& client)
{
    while (!frozen && client.socket && !client.unanswered.empty()) {
        const Line& next = client.unanswered.front();
        if (!next.due)
            return;
        const Clock::time_point now = Clock::now();
        if (*next.due > now) {
            client.answerTimer.start(std::chrono::ceil<std::chrono::milliseconds>(*next.due - now));
            return;
        }
        const Line line = next;
        client.unanswered.pop_front();
        if (line.isMessage && refusing)
            client.socket->write("300 ERR INTERNAL\r\n");
        else if (line.isMessage)
            queue(client, line.text);
        else
            answer(client, line.text);
    }
}

void FakeSpeechServer::answer(Client& client, const QString& command)
{
    const QStringList words = command.split(u' ', Qt::SkipEmptyParts);
    QLocalSocket& socket = *client.socket;
    if (is(words, 0, u"SET") && is(words, 1, u"self") && words.size() >= 4 && is(words, 2, refusedSetting)) {
        socket.write("410 ERR VALUE OUT OF RANGE\r\n");
    } else if (is(words, 0, u"SET") && is(words, 1, u"self") && words.size() >= 4) {
        // A voice's name has spaces in it.
        const QString value = command.section(u' ', 3, -1, QString::SectionSkipEmpty);
        if (is(words, 2, u"CLIENT_NAME"))
            socket.write("208 OK CLIENT NAME SET\r\n");
        else if (is(words, 2, u"PRIORITY"))
            socket.write("202 OK PRIORITY SET\r\n");
        else if (is(words, 2, u"VOLUME"))
            socket.write("218 OK VOLUME SET\r\n");
        else if (is(words, 2, u"RATE"))
            socket.write("203 OK RATE SET\r\n");
        else if (is(words, 2, u"LANGUAGE")) {
            // As speech-dispatcher does: a synthesis voice chosen before stays chosen,
            // and only a voice type (or another module) undoes it.
            client.language = value.toLower();
            socket.write("201 OK LANGUAGE SET\r\n");
        } else if (is(words, 2, u"SYNTHESIS_VOICE")) {
            client.voice = value;
            socket.write("209 OK VOICE SET\r\n");
        } else if (is(words, 2, u"VOICE_TYPE")) {
            const bool known = VoiceTypes.contains(value.toLower());
            if (known)
                client.voice.clear();
            socket.write(known ? "209 OK VOICE SET\r\n" : "309 ERR COULDNT SET VOICE\r\n");
        } else if (is(words, 2, u"NOTIFICATION") && words.size() == 5) {
            const QString kind = words[3].toLower();
            const QStringList kinds = kind == u"all"_s ? QStringList{u"begin"_s, u"end"_s, u"cancel"_s} : QStringList{kind};
            for (const QString& k : kinds) {
                client.notified.removeAll(k);
                if (is(words, 4, u"on"))
                    client.notified << k;
            }
            socket.write("220 OK NOTIFICATION SET\r\n");
        } else {
            socket.write("500 ERR INVALID COMMAND\r\n");
        }
    } else if (is(words, 0, u"GET") && is(words, 1, u"VOICE_TYPE")) {
        socket.write("251-MALE1\r\n251 OK GET RETURNED\r\n");
    } else if (is(words, 0, u"GET") && is(words, 1, u"LANGUAGE")) {
        socket.write("251-" + client.language.toUtf8() + "\r\n251 OK GET RETURNED\r\n");
    } else if (is(words, 0, u"HISTORY") && is(words, 1, u"GET") && is(words, 2, u"CLIENT_ID")) {
        socket.write("245-" + QByteArray::number(client.id) + "\r\n245 OK CLIENT ID SENT\r\n");
    } else if (is(words, 0, u"LIST") && is(words, 1, u"SYNTHESIS_VOICES")) {
        socket.write(voiceModuleLost ? DummyVoiceList : mandarinOffered ? VoiceList : EnglishVoiceList);
    } else if (is(words, 0, u"SPEAK")) {
        socket.write("230 OK RECEIVING DATA\r\n");
    } else if (is(words, 0, u"CANCEL") && is(words, 1, u"self")) {
        socket.write("213 OK CANCELED\r\n");
        cancel([&client](const Message& message) { return message.owner == &client; });
    } else if (is(words, 0, u"QUIT")) {
        socket.write("231 HAPPY HACKING\r\n");
        socket.disconnectFromServer();
    } else {
        socket.write("500 ERR INVALID COMMAND\r\n");
    }
}

void FakeSpeechServer::queue(Client& client, const QString& text)
{
    const int id = int(messages.size()) + 1;
    messages.push_back({Spoken{id, text, client.language, client.voice}, &client});
    if (client.socket)
        client.socket->write("225-" + QByteArray::number(id) + "\r\n225 OK MESSAGE QUEUED\r\n");
    speechQueue.push_back(id);
    speakNext();
}

void FakeSpeechServer::speakNext()
{
    if (held || speechQueue.empty())
        return;
    Message& first = messages[std::size_t(speechQueue.front() - 1)];
    if (first.spoken.begun)
        return;
    first.spoken.begun = true;
    notify(first, "701", "BEGIN", u"begin"_s);
    if (ending)
        endTimer.start(SpeechLength);
}

void FakeSpeechServer::endSpeaking()
{
    Message& first = messages[std::size_t(speechQueue.front() - 1)];
    first.spoken.ended = true;
    speechQueue.pop_front();
    notify(first, "702", "END", u"end"_s);
    speakNext();
}

void FakeSpeechServer::cancel(const std::function<bool(const Message&)>& which)
{
    std::deque<int> kept;
    for (const int id : speechQueue) {
        const Message& message = messages[std::size_t(id - 1)];
        if (!which(message)) {
            kept.push_back(id);
            continue;
        }
        if (message.spoken.begun)
            endTimer.stop();
        notify(message, "703", "CANCELED", u"cancel"_s);
    }
    speechQueue = kept;
    speakNext();
}

// Events go to the client that queued the message, if it asked for them and is still there.
void FakeSpeechServer::notify(const Message& message, const char* code, const char* event, const QString& kind)
{
    const Client& owner = *message.owner;
    if (!owner.socket || !owner.notified.contains(kind))
        return;
    const QByteArray prefix = QByteArray(code) + '-';
    owner.socket->write(prefix + QByteArray::number(message.spoken.id) + "\r\n" + prefix +
                        QByteArray::number(owner.id) + "\r\n" + code + ' ' + event + "\r\n");
}

// What the server keeps of a client that has gone is the record of what it asked;
// the messages it queued are still spoken, as a real server speaks them.
void FakeSpeechServer::close(Client& client)
{
    client.answerTimer.stop();
    QLocalSocket* socket = std::exchange(client.socket, nullptr);
    // A server slow to answer has still read what came before the client left, and
    // carries it out: a text is queued, a cancel cancels.
    for (const Line& line : std::exchange(client.unanswered, {})) {
        if (frozen)
            break;
        if (line.isMessage && !refusing)
            queue(client, line.text);
        else if (!line.isMessage && line.text == u"CANCEL self"_s)
            cancel([&client](const Message& message) { return message.owner == &client; });
    }
    if (!socket)
        return;
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    socket->deleteLater();
}
