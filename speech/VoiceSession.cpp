#include "speech/VoiceSession.h"

#include "speech/SpeechMessages.h"

#include <algorithm>

namespace {

QByteArray command(const char* name, const QString& value)
{
    return QByteArray(name) + ' ' + value.toUtf8();
}

// What speech-dispatcher's dummy module lists: the voice of a recorded English
// sentence, which the server falls back to once the real voice module has died.
bool onlyDummyVoiceIn(const QByteArrayList& voices)
{
    return !voices.isEmpty() && std::all_of(voices.begin(), voices.end(), [](const QByteArray& line) {
        return line.split('\t').first() == "dummy";
    });
}

} // namespace

VoiceSession::VoiceSession(const QString& socket, std::chrono::milliseconds replyBound, std::optional<int> volume,
                           std::optional<int> rate, QObject* parent)
    : QObject(parent), connection(socket, replyBound, this)
{
    connect(&connection, &SsipConnection::connected, this, [this, volume, rate] { setUp(volume, rate); });
    connect(&connection, &SsipConnection::event, this, &VoiceSession::event);
    connect(&connection, &SsipConnection::lost, this, &VoiceSession::lost);
}

VoiceSession::~VoiceSession()
{
    connection.close();
}

void VoiceSession::set(const QByteArray& setting)
{
    connection.send(setting, [this, setting](const SsipMessage& reply) {
        if (!reply.isSuccess())
            emit settingRefused(SpeechMessages::settingRefused(QString::fromUtf8(setting), QString::fromUtf8(reply.text)));
    });
}

void VoiceSession::setUp(std::optional<int> volume, std::optional<int> rate)
{
    const QByteArray user = qgetenv("USER");
    set("SET self CLIENT_NAME " + (user.isEmpty() ? QByteArray("user") : user) + ":rollcall:main");
    // BEGIN, END and CANCEL only: PAUSE and RESUME would stand in for a name's early events.
    for (const char* kind : {"begin", "end", "cancel"})
        set(QByteArray("SET self NOTIFICATION ") + kind + " on");
    set("SET self PRIORITY message");
    connection.send("GET LANGUAGE", [this](const SsipMessage& reply) {
        defaultLanguage = reply.isSuccess() && !reply.data.isEmpty() ? QString::fromUtf8(reply.data.first()) : QString();
    });
    connection.send("GET VOICE_TYPE", [this](const SsipMessage& reply) {
        const bool known = reply.isSuccess() && !reply.data.isEmpty() && reply.data.first() != "NO_VOICE";
        defaultVoiceType = known ? reply.data.first().toLower() : QByteArray("male1");
    });
    connection.send("LIST SYNTHESIS_VOICES", [this](const SsipMessage& reply) { takeVoices(reply); });
    // A replaced server speaks as the first one did.
    if (volume)
        set(command("SET self VOLUME", QString::number(*volume)));
    if (rate)
        set(command("SET self RATE", QString::number(*rate)));
    connection.send("HISTORY GET CLIENT_ID", [this](const SsipMessage&) { emit ready(); });
}

void VoiceSession::takeVoices(const SsipMessage& reply)
{
    mandarin = reply.isSuccess() ? mandarinVoice(reply.data) : std::nullopt;
    if (reply.isSuccess() && onlyDummyVoiceIn(reply.data))
        emit onlyDummyVoice();
}

void VoiceSession::say(const SpokenName& name, SsipConnection::ReplyHandler handler)
{
    if (name.mandarin) {
        set(command("SET self LANGUAGE", mandarin->language));
        set(command("SET self SYNTHESIS_VOICE", mandarin->name));
    } else {
        if (!defaultLanguage.isEmpty())
            set(command("SET self LANGUAGE", defaultLanguage));
        // Only a voice type undoes the Mandarin voice chosen for a name before.
        set("SET self VOICE_TYPE " + defaultVoiceType);
    }
    connection.speak(name.spoken, std::move(handler));
}

void VoiceSession::checkVoice()
{
    connection.send("LIST SYNTHESIS_VOICES", [this](const SsipMessage& reply) {
        if (reply.isSuccess() && onlyDummyVoiceIn(reply.data))
            emit onlyDummyVoice();
        else
            emit voiceWorks();
    });
}
