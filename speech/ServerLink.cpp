#include "speech/ServerLink.h"

#include "speech/SpeechEnvironment.h"
#include "speech/SpeechMessages.h"
#include "speech/VoiceSession.h"

namespace {

using Loss = SsipConnection::Loss;
using Clock = ServerLife::Clock;
using Do = ServerLife::Step::Do;

constexpr auto RetryInterval = std::chrono::milliseconds(200);

} // namespace

ServerLink::ServerLink(Speech::Bounds bounds, QObject* parent)
    : QObject(parent), bounds(bounds), life(bounds.start)
{
    retryTimer.setSingleShot(true);
    retryTimer.setInterval(RetryInterval);
    connect(&retryTimer, &QTimer::timeout, this, &ServerLink::connectToServer);
    connect(&ownServer, &OwnSpeechServer::exited, this, [this] { carryOut(life.ownExited(ownServer.failure())); });
}

ServerLink::~ServerLink()
{
    delete session;
}

void ServerLink::setVolume(int value)
{
    volume = value;
    apply("SET self VOLUME " + QByteArray::number(value));
}

void ServerLink::setRate(int value)
{
    rate = value;
    apply("SET self RATE " + QByteArray::number(value));
}

void ServerLink::apply(const QByteArray& setting)
{
    // A connection still being set up takes it after the rest of its set-up.
    if (!sessionReady)
        settingsApplied = false;
    if (session)
        session->set(setting);
}

void ServerLink::connectToServer()
{
    if (!session)
        carryOut(life.choose(ownServer.running(), userServerSocket().has_value()));
}

void ServerLink::carryOut(const ServerLife::Step& step, QList<SpokenName> alsoLost)
{
    switch (step.what) {
    case Do::Nothing:
        break;
    case Do::Connect:
        open();
        break;
    case Do::StartOwn:
        startOwnServer();
        break;
    case Do::Retry:
        retryTimer.start();
        break;
    case Do::Resume:
        emit resume();
        break;
    case Do::GiveUp:
        emit givingUp(step.reason, step.replaceOwn, alsoLost);
        break;
    }
}

void ServerLink::open()
{
    const bool own = life.whose() == ServerLife::Whose::Own;
    const QString socket = own ? ownServer.socketPath() : userServerSocket().value_or(QString());
    const std::chrono::milliseconds beginBound = !own ? bounds.beginShared
                                                 : life.cold() ? bounds.beginCold
                                                               : bounds.beginOwn;
    session = new VoiceSession(socket, bounds.reply, volume, rate, this);
    connect(session, &VoiceSession::ready, this, &ServerLink::onReady);
    connect(session, &VoiceSession::lost, this, &ServerLink::onLost);
    connect(session, &VoiceSession::event, this, &ServerLink::event);
    connect(session, &VoiceSession::settingRefused, this, &ServerLink::settingRefused);
    connect(session, &VoiceSession::onlyDummyVoice, this, &ServerLink::dummyVoiceFound);
    connect(session, &VoiceSession::voiceWorks, this, [this] {
        life.voiceWorks();
        emit voiceWorks();
    });
    emit opened(session, beginBound);
}

void ServerLink::startOwnServer()
{
    const QString program = speechServerProgram();
    if (program.isEmpty()) {
        emit givingUp(SpeechMessages::notInstalled(), false, {});
        return;
    }
    const SpeechServerConfig config = speechServerConfig();
    if (config.autoSpawnDisabled) {
        emit lastingFault(LossReport::Lasting::AutoSpawnDisabled, SpeechMessages::autoSpawnDisabled(config.file));
        return;
    }
    // A server without sound output locks up on its first name, past any signal.
    if (!soundOutputAvailable(config)) {
        emit lastingFault(LossReport::Lasting::NoSound, SpeechMessages::noSoundOutput());
        return;
    }
    if (const std::optional<QString> why = ownServer.start(program)) {
        emit givingUp(SpeechMessages::cannotStart(*why), false, {});
        return;
    }
    life.ownStarted(Clock::now());
    retryTimer.start();
}

void ServerLink::onReady()
{
    sessionReady = true;
    settingsApplied = true;
    life.ready();
    retryTimer.stop();
    emit ready();
}

std::optional<std::chrono::milliseconds> ServerLink::nameBegun()
{
    if (!life.cold())
        return std::nullopt;
    // Its voice module is loaded: the next names begin at once.
    life.begun();
    return bounds.beginOwn;
}

void ServerLink::nameOverdue(NameQueue::Overdue which, std::chrono::milliseconds bound)
{
    const bool own = life.whose() == ServerLife::Whose::Own;
    const ServerLife::Step step = life.overdue(which == NameQueue::Overdue::NotBegun ? SpeechMessages::notBegun(bound, own)
                                                                                     : SpeechMessages::notEnded(bound));
    carryOut(step);
    // A dead voice on a server of its own is replaced at once, ready for the next name.
    if (step.replaceOwn)
        connectToServer();
}

void ServerLink::onlyDummyVoice(QList<SpokenName> saidByIt)
{
    carryOut(life.onlyDummyVoice(SpeechMessages::onlyRecordedMessage()), std::move(saidByIt));
}

void ServerLink::onLost(Loss loss, const QString& reason)
{
    const bool wasReady = sessionReady;
    emit connectionLost();
    drop();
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

void ServerLink::end(bool replaceOwnServer)
{
    drop();
    life.stopStarting();
    retryTimer.stop();
    if (replaceOwnServer)
        ownServer.stop();
}

void ServerLink::drop()
{
    sessionReady = false;
    if (session) {
        session->disconnect(this);
        session->close();
        // Its handler may be the one running now.
        session->deleteLater();
        session = nullptr;
    }
}
