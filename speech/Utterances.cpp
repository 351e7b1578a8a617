#include "Utterances.h"

#include <algorithm>

void Utterances::handedOver(std::size_t id, const QString& text, Clock::time_point now)
{
    if (finishedEarly.erase(id) != 0) {
        begunEarly.erase(id);
        return;
    }
    pending.push_back({id, text, begunEarly.erase(id) != 0, std::nullopt});
    startClockOfFirst(now);
}

void Utterances::begun(std::size_t id)
{
    const auto found = std::find_if(pending.begin(), pending.end(), [id](const Utterance& u) { return u.id == id; });
    if (found == pending.end()) {
        begunEarly.insert(id);
        return;
    }
    found->begun = true;
    found->deadline.reset();
}

void Utterances::finished(std::size_t id, Clock::time_point now)
{
    const auto found = std::find_if(pending.begin(), pending.end(), [id](const Utterance& u) { return u.id == id; });
    if (found == pending.end()) {
        finishedEarly.insert(id);
        return;
    }
    pending.erase(found);
    startClockOfFirst(now);
}

std::optional<Utterances::Clock::time_point> Utterances::deadline() const
{
    if (pending.empty())
        return std::nullopt;
    return pending.front().deadline;
}

std::optional<QString> Utterances::takeLate(Clock::time_point now)
{
    const std::optional<Clock::time_point> due = deadline();
    if (!due || now < *due)
        return std::nullopt;
    QString text = pending.front().text;
    pending.pop_front();
    startClockOfFirst(now);
    return text;
}

QStringList Utterances::takeUnfinished()
{
    QStringList texts;
    for (const Utterance& u : pending)
        texts << u.text;
    pending.clear();
    begunEarly.clear();
    finishedEarly.clear();
    return texts;
}

void Utterances::startClockOfFirst(Clock::time_point now)
{
    if (!pending.empty() && !pending.front().begun && !pending.front().deadline)
        pending.front().deadline = now + bound;
}
