/*
 * Passes names to the voice session and follows them in a NameQueue until the server's events
 * account for them. The reply to a hand-over gives a name its message number, by which take later
 * matches events; names lost or overdue go out as signals. A single timer waits for the nearest
 * deadline. A session must be attached before names are handed over or events taken.
 */
#include "speech/NameHandOver.h"

#include "speech/SpeechMessages.h"
#include "speech/SsipCodes.h"
#include "speech/VoiceSession.h"

namespace {

using Clock = NameQueue::Clock;

} // namespace

NameHandOver::NameHandOver(std::chrono::milliseconds beginBound, std::chrono::milliseconds endBound, QObject* parent)
    : QObject(parent), names(beginBound, endBound)
{
    deadlineTimer.setSingleShot(true);
    connect(&deadlineTimer, &QTimer::timeout, this, &NameHandOver::checkDeadlines);
}

void NameHandOver::attach(VoiceSession* to, std::chrono::milliseconds beginBound)
{
    names.setBeginBound(beginBound);
    session = to;
}

// Forgets the voice check of the old session but leaves the queued names, which takeAll hands
// back.
void NameHandOver::detach()
{
    session = nullptr;
    checkingOverdueVoice = false;
    saidSinceVoiceCheck.clear();
}

bool NameHandOver::canSay(const SpokenName& name) const
{
    return session->canSay(name);
}

void NameHandOver::hand(SpokenName name)
{
    ++name.handOvers;
    const SpokenName said = name;
    // Queued before the session is asked to speak, so the reply finds it there.
    names.handed(std::move(name));
    // Replies come in the order of the commands: this one is for the first name handed.
    session->say(said, [this](const SsipMessage& reply) {
        SpokenName name = names.takeHanded();
        bool numeric = false;
        const quint64 message =
            reply.code == Ssip::MessageQueued && !reply.data.isEmpty() ? reply.data.first().toULongLong(&numeric) : 0;
        // Any other reply code, or a message number that doesn't parse, counts as a refusal of
        // this name.
        if (!numeric) {
            emit lost({name}, SpeechMessages::refused(QString::fromUtf8(reply.text)));
            return;
        }
        const QList<SpokenName> stopped = names.registered(message, std::move(name), Clock::now());
        if (!stopped.isEmpty())
            emit lost(stopped, SpeechMessages::voiceStoppedBeforeIt());
        checkDeadlines();
    });
}

void NameHandOver::take(int code, quint64 message, bool moreToSay)
{
    // Looked up first, because handling the event may take the name out of the queue.
    const std::optional<SpokenName> name = names.inFlightName(message);
    const QList<SpokenName> stopped = names.event(code, message, Clock::now());
    if (code == Ssip::EventBegin && name)
        emit begun();
    if (code == Ssip::EventEnd && name)
        saidSinceVoiceCheck << *name;
    checkDeadlines();
    if (!stopped.isEmpty())
        emit lost(stopped, SpeechMessages::voiceStoppedBeforeIt());
    // Waits for the last name to end, so the check does not come between names still to be said.
    if (code == Ssip::EventEnd && name && names.empty() && !moreToSay)
        session->checkVoice();
}

void NameHandOver::voiceWorks()
{
    saidSinceVoiceCheck.clear();
    // Cleared before the signal goes out, so a listener that calls back finds no check pending.
    if (std::exchange(checkingOverdueVoice, false))
        emit overdue(NameQueue::Overdue::NotEnded, names.overdueBound(NameQueue::Overdue::NotEnded));
}

// Returns the names that ended since the last check, since a dummy voice did not really say them.
QList<SpokenName> NameHandOver::voiceIsDummy()
{
    checkingOverdueVoice = false;
    return std::exchange(saidSinceVoiceCheck, {});
}

QList<SpokenName> NameHandOver::takeAll()
{
    deadlineTimer.stop();
    return names.takeAll();
}

void NameHandOver::checkDeadlines()
{
    const Clock::time_point now = Clock::now();
    const NameQueue::Overdue overdue = names.overdue(now);
    if (overdue == NameQueue::Overdue::Nothing) {
        const std::optional<Clock::time_point> next = names.nextDeadline();
        // Rounded up so the timer doesn't fire early: 2.3 ms left becomes 3. The minimum of 1 ms
        // keeps it from firing at once.
        if (next)
            deadlineTimer.start(std::max(std::chrono::ceil<std::chrono::milliseconds>(*next - now),
                                         std::chrono::milliseconds(1)));
        else
            deadlineTimer.stop();
        return;
    }
    // The answer to the pending voice check decides, so neither a second check nor a signal is
    // sent meanwhile.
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
    emit this->overdue(overdue, names.overdueBound(overdue));
}
