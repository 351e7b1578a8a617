#include "speech/TSpVoice.h"

#include "speech/SpeechEnvironment.h"
#include "speech/SpeechMessages.h"
#include "speech/SsipCodes.h"
#include "speech/SurnameReadings.h"
#include "speech/VoiceChoice.h"
#include "speech/VoiceSession.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

using Loss = SsipConnection::Loss;
using Clock = NameQueue::Clock;
using Do = ServerLife::Step::Do;

constexpr auto RetryInterval = std::chrono::milliseconds(200);
// A name whose server went away is handed to the next one; not for ever.
constexpr int HandOversPerName = 3;
// Longer than any name; the list allows lines of megabytes, which no voice should read out.
constexpr qsizetype LongestSpoken = 200;

} // namespace

TSpVoice::TSpVoice(Connecting connecting, Speech::Bounds bounds, QObject* parent)
    : SpeechOutput(parent), connectingAllowed(connecting == Connecting::AtFirstCall), bounds(bounds),
      names(bounds.beginShared, bounds.end), life(bounds.start)
{
    retryTimer.setSingleShot(true);
    retryTimer.setInterval(RetryInterval);
    connect(&retryTimer, &QTimer::timeout, this, &TSpVoice::connectToServer);
    deadlineTimer.setSingleShot(true);
    connect(&deadlineTimer, &QTimer::timeout, this, &TSpVoice::checkDeadlines);
    connect(&ownServer, &OwnSpeechServer::exited, this, [this] { carryOut(life.ownExited(ownServer.failure())); });
}

TSpVoice::~TSpVoice()
{
    delete session;
}

void TSpVoice::allowConnecting()
{
    connectingAllowed = true;
    pump();
}

void TSpVoice::SetVolume(int value)
{
    volume = value;
    apply("SET self VOLUME " + QByteArray::number(value));
}

void TSpVoice::SetRate(int value)
{
    rate = value;
    apply("SET self RATE " + QByteArray::number(value));
}

void TSpVoice::apply(const QByteArray& setting)
{
    // A connection still being set up takes it after the rest of its set-up.
    if (!ready)
        settingsApplied = false;
    if (session)
        session->set(setting);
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
    if (!session && life.phase() != ServerLife::Phase::Starting && (!waiting.empty() || !settingsApplied))
        connectToServer();
}

void TSpVoice::connectToServer()
{
    if (!session)
        carryOut(life.choose(ownServer.running(), userServerSocket().has_value()));
}

void TSpVoice::carryOut(const ServerLife::Step& step, QList<SpokenName> alsoLost)
{
    switch (step.what) {
    case Do::Nothing:
        break;
    case Do::Connect:
        open(life.whose() == ServerLife::Whose::Own ? ownServer.socketPath() : userServerSocket().value_or(QString()));
        break;
    case Do::StartOwn:
        startOwnServer();
        break;
    case Do::Retry:
        retryTimer.start();
        break;
    case Do::Resume:
        pump();
        break;
    case Do::GiveUp:
        giveUp(step.reason, step.replaceOwn, std::move(alsoLost));
        break;
    }
}

void TSpVoice::open(const QString& socket)
{
    const bool own = life.whose() == ServerLife::Whose::Own;
    names.setBeginBound(!own ? bounds.beginShared : life.cold() ? bounds.beginCold : bounds.beginOwn);
    session = new VoiceSession(socket, bounds.reply, volume, rate, this);
    connect(session, &VoiceSession::ready, this, &TSpVoice::onReady);
    connect(session, &VoiceSession::lost, this, &TSpVoice::onLost);
    connect(session, &VoiceSession::event, this, &TSpVoice::onEvent);
    connect(session, &VoiceSession::settingRefused, this, &TSpVoice::onSettingRefused);
    connect(session, &VoiceSession::onlyDummyVoice, this, [this] {
        checkingOverdueVoice = false;
        carryOut(life.onlyDummyVoice(SpeechMessages::onlyRecordedMessage()), std::exchange(saidSinceVoiceCheck, {}));
    });
    connect(session, &VoiceSession::voiceWorks, this, [this] {
        saidSinceVoiceCheck.clear();
        life.voiceWorks();
        toldRefusal.clear();
        if (std::exchange(checkingOverdueVoice, false))
            giveUpOverdue(NameQueue::Overdue::NotEnded);
    });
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
    life.ownStarted(Clock::now());
    retryTimer.start();
}

void TSpVoice::onReady()
{
    ready = true;
    settingsApplied = true;
    life.ready();
    retryTimer.stop();
    pump();
}

void TSpVoice::handOver(SpokenName name)
{
    if (!session->canSay(name)) {
        // Any other voice says a Chinese name wrong, or spells it out in English.
        if (toldNoMandarinVoice.tell())
            report({name}, SpeechMessages::noMandarinVoice());
        return;
    }
    ++name.handOvers;
    const SpokenName said = name;
    names.handed(std::move(name));
    // Replies come in the order of the commands: this one is for the first name handed.
    session->say(said, [this](const SsipMessage& reply) {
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
    if (code == Ssip::EventBegin && name && life.cold()) {
        // Its voice module is loaded: the next names begin at once.
        life.begun();
        names.setBeginBound(bounds.beginOwn);
    }
    if (code == Ssip::EventEnd && name)
        saidSinceVoiceCheck << *name;
    checkDeadlines();
    if (!lost.isEmpty())
        report(lost, SpeechMessages::voiceStoppedBeforeIt());
    if (code == Ssip::EventEnd && name && names.empty() && waiting.empty())
        session->checkVoice();
}

void TSpVoice::onSettingRefused(const QString& reason)
{
    giveUpQuietlyAfterFirst(toldRefusal, reason);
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
    if (checkingOverdueVoice)
        return;
    if (overdue == NameQueue::Overdue::NotEnded) {
        // The dummy module's recorded sentence is long: a name that began and does not
        // end may be that, and the voice list tells, now that the name is lost anyway.
        checkingOverdueVoice = true;
        deadlineTimer.stop();
        session->checkVoice();
        return;
    }
    giveUpOverdue(overdue);
}

void TSpVoice::giveUpOverdue(NameQueue::Overdue overdue)
{
    const bool own = life.whose() == ServerLife::Whose::Own;
    const std::chrono::milliseconds bound = names.overdueBound(overdue);
    const ServerLife::Step step = life.overdue(overdue == NameQueue::Overdue::NotBegun
                                                   ? SpeechMessages::notBegun(bound, own)
                                                   : SpeechMessages::notEnded(bound));
    carryOut(step);
    // A dead voice on a server of its own is replaced at once, ready for the next name.
    if (step.replaceOwn)
        connectToServer();
}

void TSpVoice::onLost(Loss loss, const QString& reason)
{
    const bool wasReady = ready;
    retakeUnfinished();
    dropConnection();
    switch (loss) {
    case Loss::Refused:
        carryOut(life.refused(ownServer.running(), ownServer.failure(), Clock::now()));
        break;
    case Loss::Closed:
        carryOut(life.closed(wasReady, reason));
        break;
    case Loss::Broken:
        carryOut(life.broken(reason));
        break;
    }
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
    checkingOverdueVoice = false;
    saidSinceVoiceCheck.clear();
    if (session) {
        session->disconnect(this);
        session->close();
        // Its handler may be the one running now.
        session->deleteLater();
        session = nullptr;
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
    dropConnection();
    stopStarting();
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
    life.stopStarting();
    retryTimer.stop();
}
