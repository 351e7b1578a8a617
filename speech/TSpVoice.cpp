#include "speech/TSpVoice.h"

#include "speech/SpeechBounds.h"
#include "speech/SurnameReadings.h"

#include <QStringList>

#include <algorithm>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using Loss = SsipConnection::Loss;

constexpr int Begin = 701;
constexpr int End = 702;
constexpr int Cancel = 703;
constexpr auto RetryInterval = std::chrono::milliseconds(200);
// A server that keeps going away just after taking a connection is not coming back.
constexpr int LossesBeforeGivingUp = 3;
// A name whose server went away is handed to the next one; not for ever.
constexpr int HandOversPerName = 3;

qint64 seconds(std::chrono::milliseconds bound)
{
    return std::chrono::duration_cast<std::chrono::seconds>(bound).count();
}

QByteArray command(const char* name, const QString& value)
{
    return QByteArray(name) + ' ' + value.toUtf8();
}

} // namespace

TSpVoice::TSpVoice(Connecting connecting, QObject* parent)
    : SpeechOutput(parent), connectingAllowed(connecting == Connecting::AtFirstCall)
{
    retryTimer.setSingleShot(true);
    retryTimer.setInterval(RetryInterval);
    connect(&retryTimer, &QTimer::timeout, this, &TSpVoice::connectToServer);
    deadlineTimer.setSingleShot(true);
    connect(&deadlineTimer, &QTimer::timeout, this, &TSpVoice::checkDeadlines);
    connect(&server, &SpeechServerProcess::exited, this, [this] {
        // Ended before it served: the next refusal says why.
        if (starting && !connection)
            connectToServer();
    });
}

TSpVoice::~TSpVoice()
{
    // A server without sound output holds a name it began for good and never ends by
    // itself, cancelled or not: one this program started is not left behind so.
    if (!inFlight.empty())
        server.stop();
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
        connection->send(setting, {});
    pump();
}

void TSpVoice::Speak(const QString& name, const QString& reading)
{
    if (name.isEmpty())
        return;
    const QString spoken = reading.isEmpty() ? withSurnameReading(name) : reading;
    waiting.push_back({name, spoken, containsHan(name) || containsHan(reading), 0});
    pump();
}

void TSpVoice::pump()
{
    if (!connectingAllowed)
        return;
    if (ready) {
        while (!waiting.empty()) {
            Name name = std::move(waiting.front());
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
    const std::optional<QString> socket = speechServerSocket();
    if (!socket) {
        giveUp(u"Speech Dispatcher's address (SPEECHD_ADDRESS) is not a local socket, the only kind rollcall uses"_s,
               false);
        return;
    }
    connection = new SsipConnection(*socket, this);
    connect(connection, &SsipConnection::connected, this, &TSpVoice::setUp);
    connect(connection, &SsipConnection::lost, this, &TSpVoice::onLost);
    connect(connection, &SsipConnection::event, this, &TSpVoice::onEvent);
}

void TSpVoice::setUp()
{
    const QByteArray user = qgetenv("USER");
    connection->send("SET self CLIENT_NAME " + (user.isEmpty() ? QByteArray("user") : user) + ":rollcall:main", {});
    connection->send("SET self NOTIFICATION ALL on", {});
    connection->send("SET self PRIORITY message", {});
    connection->send("GET LANGUAGE", [this](const SsipMessage& reply) {
        defaultLanguage = reply.isSuccess() && !reply.data.isEmpty() ? QString::fromUtf8(reply.data.first()) : QString();
    });
    connection->send("LIST SYNTHESIS_VOICES", [this](const SsipMessage& reply) {
        mandarin = reply.isSuccess() ? mandarinVoice(reply.data) : std::nullopt;
    });
    // A replaced server speaks as the first one did.
    if (volume)
        connection->send(command("SET self VOLUME", QString::number(*volume)), {});
    if (rate)
        connection->send(command("SET self RATE", QString::number(*rate)), {});
    connection->send("HISTORY GET CLIENT_ID", [this](const SsipMessage&) {
        ready = true;
        settingsApplied = true;
        lossesInARow = 0;
        stopStarting();
        pump();
    });
}

void TSpVoice::handOver(Name name)
{
    if (name.mandarin && mandarin) {
        connection->send(command("SET self LANGUAGE", mandarin->language), {});
        connection->send(command("SET self SYNTHESIS_VOICE", mandarin->name), {});
    } else if (name.mandarin) {
        connection->send("SET self LANGUAGE zh", {});
    } else if (!defaultLanguage.isEmpty()) {
        // Also undoes the Mandarin voice chosen for the name before.
        connection->send(command("SET self LANGUAGE", defaultLanguage), {});
    }
    ++name.handOvers;
    const QString spoken = name.spoken;
    handing.push_back(std::move(name));
    // Replies come in the order of the commands: this one is for the first name handed.
    connection->speak(spoken, [this](const SsipMessage& reply) {
        Name name = std::move(handing.front());
        handing.pop_front();
        bool numeric = false;
        const quint64 message = reply.code == 225 && !reply.data.isEmpty() ? reply.data.first().toULongLong(&numeric) : 0;
        if (numeric)
            registered(message, std::move(name));
        else
            report({name}, u"Speech Dispatcher refused it (%1)"_s.arg(QString::fromUtf8(reply.text)));
    });
}

void TSpVoice::registered(quint64 message, Name name)
{
    // The server may have begun it, or even finished it, before it said which id it took.
    const auto early = earlyEvents.find(message);
    const int code = early == earlyEvents.end() ? 0 : early->second;
    if (early != earlyEvents.end())
        earlyEvents.erase(early);
    if (code == End || code == Cancel)
        return;
    inFlight[message] = {std::move(name), std::nullopt, std::nullopt};
    timeFirstUnbegun();
    if (code == Begin)
        onEvent(Begin, message);
    else
        checkDeadlines();
}

void TSpVoice::onEvent(int code, quint64 message)
{
    const auto found = inFlight.find(message);
    if (found == inFlight.end()) {
        earlyEvents[message] = code;
        return;
    }
    if (code == Begin) {
        // The server speaks this client's names in order: one before it that never
        // began was lost with a voice that stopped working.
        QList<Name> skipped;
        for (auto earlier = inFlight.begin(); earlier != found;) {
            if (!earlier->second.mustEnd) {
                skipped << earlier->second.name;
                earlier = inFlight.erase(earlier);
            } else {
                ++earlier;
            }
        }
        found->second.mustEnd = QDeadlineTimer(Speech::EndBound);
        checkDeadlines();
        if (!skipped.isEmpty())
            report(skipped, u"Speech Dispatcher's voice stopped working before it came to it"_s);
        return;
    }
    // Ended, or cancelled by another program's cancel-all: either way done with.
    if (code == End || code == Cancel)
        inFlight.erase(found);
    timeFirstUnbegun();
    checkDeadlines();
}

void TSpVoice::timeFirstUnbegun()
{
    // The server says this program's names in order: only the first can be overdue
    // to begin, counted from when the one before it was done with.
    if (inFlight.empty())
        return;
    InFlight& first = inFlight.begin()->second;
    if (!first.mustEnd && !first.mustBegin)
        first.mustBegin = QDeadlineTimer(Speech::BeginBound);
}

void TSpVoice::checkDeadlines()
{
    std::optional<QDeadlineTimer> first;
    bool unbegun = false;
    for (const auto& [message, name] : inFlight) {
        const std::optional<QDeadlineTimer>& due = name.mustEnd ? name.mustEnd : name.mustBegin;
        if (due && (!first || due->deadline() < first->deadline())) {
            first = due;
            unbegun = !name.mustEnd;
        }
    }
    if (!first) {
        deadlineTimer.stop();
        return;
    }
    if (!first->hasExpired()) {
        deadlineTimer.start(std::chrono::milliseconds(std::max<qint64>(first->remainingTime(), 1)));
        return;
    }
    const QString why =
        unbegun ? u"Speech Dispatcher took it but had not begun to say it after %1 seconds: its voice module has "
                  "stopped working, or another program's speech is ahead of it"_s.arg(seconds(Speech::BeginBound))
                : u"Speech Dispatcher began to speak it, but it had not ended after %1 seconds: the speech server has "
                  "no working sound output (is a sound server such as PulseAudio or PipeWire running in this "
                  "session?)"_s.arg(seconds(Speech::EndBound));
    giveUp(why + (server.running() ? u"; the speech server is being restarted"_s
                                   : u"; that speech server was started by another program, so rollcall leaves it "
                                     "running"_s),
           true);
}

void TSpVoice::onLost(Loss loss, const QString& reason)
{
    const bool wasReady = ready;
    retakeUnfinished();
    dropConnection();
    if (loss == Loss::Refused) {
        onRefused();
        return;
    }
    if (loss == Loss::Broken) {
        giveUp(reason + (server.running() ? u"; the speech server is being restarted"_s : QString()), true);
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

void TSpVoice::onRefused()
{
    if (server.running()) {
        // Ours, and not listening yet (or not any more): give it its time.
        if (!starting)
            starting = Starting{QDeadlineTimer(Speech::StartBound), false};
        if (starting->until.hasExpired())
            giveUp(u"Speech Dispatcher did not start within %1 seconds"_s.arg(seconds(Speech::StartBound)), true);
        else
            retryTimer.start();
        return;
    }
    if (starting && starting->spawned) {
        giveUp(server.failure().isEmpty() ? u"Speech Dispatcher ended as it started"_s
                                          : u"Speech Dispatcher refused to start: "_s + server.failure(),
               false);
        return;
    }
    if (!speechServerInstalled()) {
        giveUp(u"Speech Dispatcher is not installed (the program speech-dispatcher was not found)"_s, false);
        return;
    }
    if (const std::optional<QString> notStarted = server.start(*speechServerSocket())) {
        giveUp(*notStarted, false);
        return;
    }
    starting = Starting{QDeadlineTimer(Speech::StartBound), true};
    retryTimer.start();
}

void TSpVoice::retakeUnfinished()
{
    // Back to the front, in the order they were handed over.
    QList<Name> unfinished;
    for (const auto& [message, name] : inFlight)
        unfinished << name.name;
    for (const Name& name : handing)
        unfinished << name;
    QList<Name> dropped;
    for (auto name = unfinished.rbegin(); name != unfinished.rend(); ++name) {
        if (name->handOvers < HandOversPerName)
            waiting.push_front(*name);
        else
            dropped.prepend(*name);
    }
    if (!dropped.isEmpty())
        report(dropped, u"Speech Dispatcher went away each time it was about to speak it"_s);
    handing.clear();
    inFlight.clear();
    earlyEvents.clear();
    deadlineTimer.stop();
}

void TSpVoice::dropConnection()
{
    ready = false;
    if (connection) {
        connection->disconnect(this);
        connection->deleteLater();
        connection = nullptr;
    }
}

void TSpVoice::giveUp(const QString& reason, bool replaceOwnServer)
{
    QList<Name> names;
    for (const auto& [message, name] : inFlight)
        names << name.name;
    for (const Name& name : handing)
        names << name;
    for (const Name& name : waiting)
        names << name;
    waiting.clear();
    handing.clear();
    inFlight.clear();
    earlyEvents.clear();
    deadlineTimer.stop();
    dropConnection();
    stopStarting();
    if (replaceOwnServer)
        server.stop();
    report(names, reason);
}

void TSpVoice::report(const QList<Name>& names, const QString& reason)
{
    QStringList quoted;
    for (const Name& name : names)
        quoted << u'"' + name.shown + u'"';
    // Joined, never substituted: a name may itself hold "%1".
    const QString message = quoted.isEmpty() ? reason : quoted.join(u", "_s) + u" could not be spoken: "_s + reason;
    // Told once the socket or timer handler that found it has returned: a listener may
    // open a box, whose event loop must not run under that handler.
    QMetaObject::invokeMethod(this, [this, message] { emit failed(message); }, Qt::QueuedConnection);
}

void TSpVoice::stopStarting()
{
    starting.reset();
    retryTimer.stop();
}
