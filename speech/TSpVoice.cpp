#include "speech/TSpVoice.h"

#include "speech/SpeechEnvironment.h"
#include "speech/SpeechMessages.h"
#include "speech/SsipCodes.h"
#include "speech/SurnameReadings.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using Loss = SsipConnection::Loss;
using Clock = NameQueue::Clock;

constexpr auto RetryInterval = std::chrono::milliseconds(200);
// A server that keeps going away just after taking a connection is not coming back.
constexpr int LossesBeforeGivingUp = 3;
// A name whose server went away is handed to the next one; not for ever.
constexpr int HandOversPerName = 3;
// Longer than any name; the list allows lines of megabytes, which no voice should read out.
constexpr qsizetype LongestSpoken = 200;

QByteArray command(const char* name, const QString& value)
{
    return QByteArray(name) + ' ' + value.toUtf8();
}

// What speech-dispatcher's dummy module lists: the voice of a recorded English
// sentence, which the server falls back to once the real voice module has died.
bool onlyDummyVoice(const QByteArrayList& voices)
{
    return !voices.isEmpty() && std::all_of(voices.begin(), voices.end(), [](const QByteArray& line) {
        return line.split('\t').first() == "dummy";
    });
}

} // namespace

TSpVoice::TSpVoice(Connecting connecting, Speech::Bounds bounds, QObject* parent)
    : SpeechOutput(parent), connectingAllowed(connecting == Connecting::AtFirstCall), bounds(bounds),
      names(bounds.beginShared, bounds.end)
{
    retryTimer.setSingleShot(true);
    retryTimer.setInterval(RetryInterval);
    connect(&retryTimer, &QTimer::timeout, this, &TSpVoice::connectToServer);
    deadlineTimer.setSingleShot(true);
    connect(&deadlineTimer, &QTimer::timeout, this, &TSpVoice::checkDeadlines);
    connect(&ownServer, &OwnSpeechServer::exited, this, [this] {
        if (starting && starting->spawned)
            giveUp(SpeechMessages::endedAsItStarted(ownServer.failure()), false);
    });
}

TSpVoice::~TSpVoice()
{
    delete connection;
}

void TSpVoice::allowConnecting()
{
    connectingAllowed = true;
    pump();
}

void TSpVoice::SetVolume(int value)
{
    volume = value;
    apply(command("SET self VOLUME", QString::number(value)));
}

void TSpVoice::SetRate(int value)
{
    rate = value;
    apply(command("SET self RATE", QString::number(value)));
}

void TSpVoice::apply(const QByteArray& setting)
{
    // A connection still being set up takes it after the rest of its set-up.
    if (!ready)
        settingsApplied = false;
    if (connection)
        connection->send(setting, refusalOf(setting));
    pump();
}

void TSpVoice::Speak(const QString& name, const QString& reading)
{
    if (name.isEmpty())
        return;
    ++stops;
    if (!reading.isEmpty()) {
        // The teacher's reading is said whole, by the voice the name itself calls for.
        waiting.push_back({name, reading.left(LongestSpoken), containsHan(name) || containsHan(reading), 0, stops});
    } else {
        for (const VoiceRun& run : voiceRuns(withSurnameReading(name).left(LongestSpoken)))
            waiting.push_back({name, run.text, run.mandarin, 0, stops});
    }
    pump();
}

void TSpVoice::pump()
{
    if (!connectingAllowed)
        return;
    if (ready) {
        while (!waiting.empty()) {
            SpokenName name = std::move(waiting.front());
            waiting.pop_front();
            handOver(std::move(name));
        }
        return;
    }
    if (!connection && !starting && (!waiting.empty() || !settingsApplied))
        connectToServer();
}

void TSpVoice::connectToServer()
{
    if (connection)
        return;
    if (ownServer.running()) {
        open(ownServer.socketPath(), Whose::Own);
        return;
    }
    const std::optional<QString> usersSocket = userServerSocket();
    if (usersServerGivenUp || !usersSocket) {
        startOwnServer();
        return;
    }
    open(*usersSocket, Whose::Users);
}

void TSpVoice::open(const QString& socket, Whose server)
{
    whose = server;
    names.setBeginBound(server == Whose::Users ? bounds.beginShared : coldServer ? bounds.beginCold : bounds.beginOwn);
    connection = new SsipConnection(socket, bounds.reply, this);
    connect(connection, &SsipConnection::connected, this, &TSpVoice::setUp);
    connect(connection, &SsipConnection::lost, this, &TSpVoice::onLost);
    connect(connection, &SsipConnection::event, this, &TSpVoice::onEvent);
}

void TSpVoice::startOwnServer()
{
    const QString program = speechServerProgram();
    if (program.isEmpty()) {
        giveUp(SpeechMessages::notInstalled(), false);
        return;
    }
    const SpeechServerConfig config = speechServerConfig();
    if (config.autoSpawnDisabled) {
        giveUpQuietlyAfterFirst(toldAutoSpawnDisabled, SpeechMessages::autoSpawnDisabled(config.file));
        return;
    }
    // A server without sound output locks up on its first name, past any signal.
    if (!soundOutputAvailable(config)) {
        giveUpQuietlyAfterFirst(toldNoSound, SpeechMessages::noSoundOutput());
        return;
    }
    if (const std::optional<QString> why = ownServer.start(program)) {
        giveUp(SpeechMessages::cannotStart(*why), false);
        return;
    }
    starting = Starting{QDeadlineTimer(bounds.start), true};
    coldServer = true;
    retryTimer.start();
}

void TSpVoice::setUp()
{
    const QByteArray user = qgetenv("USER");
    set("SET self CLIENT_NAME " + (user.isEmpty() ? QByteArray("user") : user) + ":rollcall:main");
    // BEGIN, END and CANCEL only: PAUSE and RESUME would stand in for a name's early events.
    for (const char* kind : {"begin", "end", "cancel"})
        set(QByteArray("SET self NOTIFICATION ") + kind + " on");
    set("SET self PRIORITY message");
    connection->send("GET LANGUAGE", [this](const SsipMessage& reply) {
        defaultLanguage = reply.isSuccess() && !reply.data.isEmpty() ? QString::fromUtf8(reply.data.first()) : QString();
    });
    connection->send("GET VOICE_TYPE", [this](const SsipMessage& reply) {
        const bool known = reply.isSuccess() && !reply.data.isEmpty() && reply.data.first() != "NO_VOICE";
        defaultVoiceType = known ? reply.data.first().toLower() : QByteArray("male1");
    });
    connection->send("LIST SYNTHESIS_VOICES", [this](const SsipMessage& reply) {
        mandarin = reply.isSuccess() ? mandarinVoice(reply.data) : std::nullopt;
        if (reply.isSuccess() && onlyDummyVoice(reply.data))
            onlyRecordedMessageLeft();
    });
    // A replaced server speaks as the first one did.
    if (volume)
        set(command("SET self VOLUME", QString::number(*volume)));
    if (rate)
        set(command("SET self RATE", QString::number(*rate)));
    connection->send("HISTORY GET CLIENT_ID", [this](const SsipMessage&) {
        ready = true;
        settingsApplied = true;
        lossesInARow = 0;
        stopStarting();
        pump();
    });
}

void TSpVoice::handOver(SpokenName name)
{
    if (name.mandarin && !mandarin) {
        // Any other voice says a Chinese name wrong, or spells it out in English.
        if (toldNoMandarinVoice.tell())
            report({name}, SpeechMessages::noMandarinVoice());
        return;
    }
    if (name.mandarin) {
        set(command("SET self LANGUAGE", mandarin->language));
        set(command("SET self SYNTHESIS_VOICE", mandarin->name));
    } else {
        if (!defaultLanguage.isEmpty())
            set(command("SET self LANGUAGE", defaultLanguage));
        // Only a voice type undoes the Mandarin voice chosen for a name before.
        set("SET self VOICE_TYPE " + defaultVoiceType);
    }
    ++name.handOvers;
    const QString spoken = name.spoken;
    names.handed(std::move(name));
    // Replies come in the order of the commands: this one is for the first name handed.
    connection->speak(spoken, [this](const SsipMessage& reply) {
        SpokenName name = names.takeHanded();
        bool numeric = false;
        const quint64 message =
            reply.code == Ssip::MessageQueued && !reply.data.isEmpty() ? reply.data.first().toULongLong(&numeric) : 0;
        if (!numeric) {
            report({name}, SpeechMessages::refused(QString::fromUtf8(reply.text)));
            return;
        }
        const QList<SpokenName> lost = names.registered(message, std::move(name), Clock::now());
        if (!lost.isEmpty())
            report(lost, SpeechMessages::voiceStoppedBeforeIt());
        checkDeadlines();
    });
}

void TSpVoice::onEvent(int code, quint64 message)
{
    const std::optional<SpokenName> name = names.inFlightName(message);
    const QList<SpokenName> lost = names.event(code, message, Clock::now());
    if (code == Ssip::EventBegin && name && coldServer) {
        // Its voice module is loaded: the next names begin at once.
        coldServer = false;
        names.setBeginBound(bounds.beginOwn);
    }
    if (code == Ssip::EventEnd && name)
        saidSinceVoiceCheck << *name;
    checkDeadlines();
    if (!lost.isEmpty())
        report(lost, SpeechMessages::voiceStoppedBeforeIt());
    if (code == Ssip::EventEnd && name && names.empty() && waiting.empty())
        checkVoiceAfterSpeech();
}

SsipConnection::ReplyHandler TSpVoice::refusalOf(const QByteArray& setting)
{
    return [this, setting](const SsipMessage& reply) {
        if (reply.isSuccess())
            return;
        // A name said with another voice than it was set for is said wrong.
        const QString why = SpeechMessages::settingRefused(QString::fromUtf8(setting), QString::fromUtf8(reply.text));
        if (!toldRefusal.isTold() && (!waiting.empty() || !names.empty())) {
            toldRefusal.tell();
            giveUp(why, false);
            return;
        }
        waiting.clear();
        names.takeAll();
        dropConnection();
        stopStarting();
    };
}

void TSpVoice::set(const QByteArray& setting)
{
    connection->send(setting, refusalOf(setting));
}

// No event tells that a name went to the dummy module; its voice list does, once the
// server has chosen that module for want of the real one. Asked only once nothing of
// this program's is being said: a voice list asked for during a name makes the server
// break the name off and say it again.
void TSpVoice::checkVoiceAfterSpeech()
{
    connection->send("LIST SYNTHESIS_VOICES", [this](const SsipMessage& reply) {
        if (reply.isSuccess() && onlyDummyVoice(reply.data))
            onlyRecordedMessageLeft();
        else
            voiceWorks();
    });
}

void TSpVoice::voiceWorks()
{
    saidSinceVoiceCheck.clear();
    replacedSinceLastName = false;
    toldRefusal.clear();
}

void TSpVoice::onlyRecordedMessageLeft()
{
    QList<SpokenName> said = std::exchange(saidSinceVoiceCheck, {});
    if (whose == Whose::Own) {
        ownServerFailed(SpeechMessages::onlyRecordedMessage(), std::move(said));
        return;
    }
    usersServerGivenUp = true;
    giveUp(SpeechMessages::onlyRecordedMessage() + SpeechMessages::othersServerGivenUp(), false, std::move(said));
}

bool TSpVoice::ownServerFailed(const QString& reason, QList<SpokenName> alsoLost)
{
    if (std::exchange(replacedSinceLastName, true)) {
        giveUp(reason + SpeechMessages::ownServerLeftAsItIs(), false, std::move(alsoLost));
        return false;
    }
    giveUp(reason + SpeechMessages::ownServerRestarted(), true, std::move(alsoLost));
    return true;
}

void TSpVoice::checkDeadlines()
{
    const Clock::time_point now = Clock::now();
    const NameQueue::Overdue overdue = names.overdue(now);
    if (overdue == NameQueue::Overdue::Nothing) {
        const std::optional<Clock::time_point> next = names.nextDeadline();
        if (next)
            deadlineTimer.start(std::max(std::chrono::ceil<std::chrono::milliseconds>(*next - now),
                                         std::chrono::milliseconds(1)));
        else
            deadlineTimer.stop();
        return;
    }
    const bool own = whose == Whose::Own;
    const std::chrono::milliseconds bound = names.overdueBound(overdue);
    const QString why = overdue == NameQueue::Overdue::NotBegun ? SpeechMessages::notBegun(bound, own)
                                                                : SpeechMessages::notEnded(bound);
    if (!own) {
        giveUp(why + SpeechMessages::othersServerLeftRunning(), false);
        return;
    }
    // A dead voice on a server of its own is replaced at once, ready for the next name.
    if (ownServerFailed(why))
        connectToServer();
}

void TSpVoice::onLost(Loss loss, const QString& reason)
{
    const bool wasReady = ready;
    retakeUnfinished();
    dropConnection();
    if (whose == Whose::Users && loss == Loss::Refused) {
        // Nobody serves there: this program starts its own.
        startOwnServer();
        return;
    }
    if (whose == Whose::Own && loss == Loss::Refused) {
        onOwnServerRefused();
        return;
    }
    if (loss == Loss::Broken) {
        if (whose == Whose::Users) {
            usersServerGivenUp = true;
            giveUp(reason + SpeechMessages::othersServerGivenUp(), false);
        } else {
            ownServerFailed(reason);
        }
        return;
    }
    // Went away: what it had not finished goes to the next server.
    if (!wasReady && ++lossesInARow >= LossesBeforeGivingUp) {
        giveUp(reason, false);
        return;
    }
    if (starting)
        retryTimer.start();
    else
        pump();
}

void TSpVoice::onOwnServerRefused()
{
    if (!ownServer.running()) {
        if (starting && starting->spawned) {
            giveUp(SpeechMessages::endedAsItStarted(ownServer.failure()), false);
            return;
        }
        // It served, and has ended since: another takes its place.
        stopStarting();
        connectToServer();
        return;
    }
    // Not listening yet, or not any more: it is given its time.
    if (!starting)
        starting = Starting{QDeadlineTimer(bounds.start), false};
    if (starting->until.hasExpired())
        ownServerFailed(SpeechMessages::didNotStart(bounds.start));
    else
        retryTimer.start();
}

void TSpVoice::retakeUnfinished()
{
    // Back to the front, in the order they were handed over.
    const QList<SpokenName> unfinished = names.takeAll();
    QList<SpokenName> dropped;
    for (auto name = unfinished.rbegin(); name != unfinished.rend(); ++name) {
        if (name->handOvers < HandOversPerName)
            waiting.push_front(*name);
        else
            dropped.prepend(*name);
    }
    deadlineTimer.stop();
    if (!dropped.isEmpty())
        report(dropped, SpeechMessages::wentAwayEachTime());
}

void TSpVoice::dropConnection()
{
    ready = false;
    saidSinceVoiceCheck.clear();
    if (connection) {
        connection->disconnect(this);
        connection->close();
        // Its handler may be the one running now.
        connection->deleteLater();
        connection = nullptr;
    }
}

void TSpVoice::giveUp(const QString& reason, bool replaceOwnServer, QList<SpokenName> alsoLost)
{
    QList<SpokenName> lost = std::move(alsoLost);
    lost << names.takeAll();
    for (SpokenName& name : waiting)
        lost << std::move(name);
    waiting.clear();
    deadlineTimer.stop();
    dropConnection();
    stopStarting();
    if (replaceOwnServer)
        ownServer.stop();
    report(lost, reason);
}

void TSpVoice::giveUpQuietlyAfterFirst(FirstFailure& told, const QString& reason)
{
    // Said when it costs a name: a start-up that only sets the volume has lost nothing.
    if (!told.isTold() && (!waiting.empty() || !names.empty())) {
        told.tell();
        giveUp(reason, false);
        return;
    }
    waiting.clear();
    names.takeAll();
}

void TSpVoice::report(const QList<SpokenName>& lost, const QString& reason)
{
    QStringList shown;
    std::optional<quint64> last;
    for (const SpokenName& name : lost) {
        if (name.stop != last)
            shown << name.shown;
        last = name.stop;
    }
    const QString message = SpeechMessages::notSpoken(shown, reason);
    // Told once the socket or timer handler that found it has returned: a listener may
    // open a box, whose event loop must not run under that handler.
    QMetaObject::invokeMethod(this, [this, message] { emit failed(message); }, Qt::QueuedConnection);
}

void TSpVoice::stopStarting()
{
    starting.reset();
    retryTimer.stop();
}
