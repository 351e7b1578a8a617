#include "speech/ServerLife.h"

#include "speech/SpeechMessages.h"

namespace {

using Do = ServerLife::Step::Do;

// A server that keeps going away just after taking a connection is not coming back.
constexpr int LossesBeforeGivingUp = 3;

ServerLife::Step step(Do what)
{
    return {what, QString(), false};
}

ServerLife::Step giveUp(const QString& reason, bool replaceOwn = false)
{
    return {Do::GiveUp, reason, replaceOwn};
}

} // namespace

ServerLife::ServerLife(std::chrono::milliseconds startBound) : startBound(startBound) {}

ServerLife::Step ServerLife::choose(bool ownRunning, bool userSocketKnown)
{
    if (!ownRunning && (usersGivenUp || !userSocketKnown))
        return step(Do::StartOwn);
    server = ownRunning ? Whose::Own : Whose::Users;
    if (currentPhase != Phase::Starting)
        currentPhase = Phase::Connecting;
    return step(Do::Connect);
}

void ServerLife::ownStarted(Clock::time_point now)
{
    server = Whose::Own;
    currentPhase = Phase::Starting;
    starting = Starting{now + startBound, true};
    isCold = true;
}

ServerLife::Step ServerLife::ownExited(const QString& failure)
{
    if (!starting || !starting->spawned)
        return {};
    return giveUp(SpeechMessages::endedAsItStarted(failure));
}

void ServerLife::ready()
{
    currentPhase = Phase::Ready;
    starting.reset();
    lossesInARow = 0;
}

void ServerLife::begun()
{
    isCold = false;
}

void ServerLife::voiceWorks()
{
    replacedSinceLastName = false;
}

void ServerLife::stopStarting()
{
    starting.reset();
    currentPhase = Phase::Idle;
}

ServerLife::Step ServerLife::refused(bool ownRunning, const QString& ownFailure, Clock::time_point now)
{
    currentPhase = starting ? Phase::Starting : Phase::Idle;
    // Nobody this user can speak to serves there: this program starts its own.
    if (server == Whose::Users)
        return step(Do::StartOwn);
    if (!ownRunning) {
        if (starting && starting->spawned)
            return giveUp(SpeechMessages::endedAsItStarted(ownFailure));
        // It served, and has ended since: another takes its place.
        stopStarting();
        return step(Do::Resume);
    }
    // Not listening yet, or not any more: it is given its time.
    if (!starting) {
        starting = Starting{now + startBound, false};
        currentPhase = Phase::Starting;
    }
    if (now >= starting->until)
        return ownFailed(SpeechMessages::didNotStart(startBound));
    return step(Do::Retry);
}

ServerLife::Step ServerLife::closed(bool wasReady, const QString& reason)
{
    currentPhase = starting ? Phase::Starting : Phase::Idle;
    if (!wasReady && ++lossesInARow >= LossesBeforeGivingUp)
        return giveUp(reason);
    // What it had not finished goes to the next server.
    return step(starting ? Do::Retry : Do::Resume);
}

ServerLife::Step ServerLife::broken(const QString& reason)
{
    currentPhase = Phase::Idle;
    return server == Whose::Users ? usersFailed(reason) : ownFailed(reason);
}

ServerLife::Step ServerLife::overdue(const QString& why)
{
    if (server == Whose::Users)
        return giveUp(why + SpeechMessages::othersServerLeftRunning());
    return ownFailed(why);
}

ServerLife::Step ServerLife::onlyDummyVoice(const QString& why)
{
    return server == Whose::Users ? usersFailed(why) : ownFailed(why);
}

ServerLife::Step ServerLife::ownFailed(const QString& reason)
{
    if (std::exchange(replacedSinceLastName, true))
        return giveUp(reason + SpeechMessages::ownServerLeftAsItIs());
    return giveUp(reason + SpeechMessages::ownServerRestarted(), true);
}

ServerLife::Step ServerLife::usersFailed(const QString& reason)
{
    usersGivenUp = true;
    return giveUp(reason + SpeechMessages::othersServerGivenUp());
}
