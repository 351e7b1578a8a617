#include "speech/NameQueue.h"

#include "speech/SsipCodes.h"

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// A name of a few characters is said well within the end bound; a longer one is
// given more time for each character beyond them.
constexpr qsizetype CharactersWithinBound = 20;
constexpr auto TimePerCharacter = 400ms;

} // namespace

NameQueue::NameQueue(std::chrono::milliseconds beginBound, std::chrono::milliseconds endBound)
    : beginBound(beginBound), endBound(endBound)
{
}

void NameQueue::handed(SpokenName name)
{
    handing.push_back(std::move(name));
}

SpokenName NameQueue::takeHanded()
{
    SpokenName name = std::move(handing.front());
    handing.pop_front();
    return name;
}

QList<SpokenName> NameQueue::registered(quint64 id, SpokenName name, Clock::time_point now)
{
    const auto early = earlyEvents.find(id);
    const int code = early == earlyEvents.end() ? 0 : early->second;
    if (early != earlyEvents.end())
        earlyEvents.erase(early);
    // It may have begun, or even finished, before the server said which id it took.
    if (code == Ssip::EventEnd || code == Ssip::EventCancel)
        return {};
    const std::chrono::milliseconds bound = endBoundFor(name.spoken);
    inFlight[id] = {std::move(name), std::nullopt, std::nullopt, bound};
    if (code == Ssip::EventBegin)
        return event(Ssip::EventBegin, id, now);
    timeFirstUnbegun(now);
    return {};
}

QList<SpokenName> NameQueue::event(int code, quint64 id, Clock::time_point now)
{
    const auto found = inFlight.find(id);
    if (found == inFlight.end()) {
        // Only the name awaiting its reply can have any; a server cannot fill this
        // with the ids of names that are not there.
        constexpr size_t MostEarly = 8;
        if (earlyEvents.contains(id) || earlyEvents.size() < MostEarly)
            earlyEvents[id] = code;
        return {};
    }
    QList<SpokenName> lost;
    if (code == Ssip::EventBegin) {
        for (auto earlier = inFlight.begin(); earlier != found;) {
            if (!earlier->second.mustEnd) {
                lost << earlier->second.name;
                earlier = inFlight.erase(earlier);
            } else {
                ++earlier;
            }
        }
        found->second.mustBegin.reset();
        found->second.mustEnd = now + found->second.endBound;
        return lost;
    }
    // Ended, or cancelled by another program's cancel-all: either way done with.
    if (code == Ssip::EventEnd || code == Ssip::EventCancel)
        inFlight.erase(found);
    timeFirstUnbegun(now);
    return lost;
}

// Only the first name can be overdue to begin, counted from when the one before it
// was done with.
void NameQueue::timeFirstUnbegun(Clock::time_point now)
{
    if (inFlight.empty())
        return;
    InFlight& first = inFlight.begin()->second;
    if (!first.mustEnd && !first.mustBegin)
        first.mustBegin = now + beginBound;
}

std::chrono::milliseconds NameQueue::endBoundFor(const QString& spoken) const
{
    const qsizetype beyond = std::max<qsizetype>(0, spoken.size() - CharactersWithinBound);
    return endBound + beyond * TimePerCharacter;
}

std::optional<SpokenName> NameQueue::inFlightName(quint64 id) const
{
    const auto found = inFlight.find(id);
    return found == inFlight.end() ? std::nullopt : std::optional(found->second.name);
}

std::optional<NameQueue::Clock::time_point> NameQueue::nextDeadline() const
{
    std::optional<Clock::time_point> first;
    for (const auto& [id, name] : inFlight) {
        for (const std::optional<Clock::time_point>& due : {name.mustBegin, name.mustEnd}) {
            if (due && (!first || *due < *first))
                first = due;
        }
    }
    return first;
}

NameQueue::Overdue NameQueue::overdue(Clock::time_point now) const
{
    for (const auto& [id, name] : inFlight) {
        if (name.mustEnd && *name.mustEnd <= now)
            return Overdue::NotEnded;
        if (name.mustBegin && *name.mustBegin <= now)
            return Overdue::NotBegun;
    }
    return Overdue::Nothing;
}

std::chrono::milliseconds NameQueue::overdueBound(Overdue which) const
{
    if (which == Overdue::NotBegun)
        return beginBound;
    for (const auto& [id, name] : inFlight) {
        if (name.mustEnd)
            return name.endBound;
    }
    return endBound;
}

QList<SpokenName> NameQueue::takeAll()
{
    QList<SpokenName> all;
    for (const auto& [id, name] : inFlight)
        all << name.name;
    for (const SpokenName& name : handing)
        all << name;
    handing.clear();
    inFlight.clear();
    earlyEvents.clear();
    return all;
}
