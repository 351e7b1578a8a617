#include "speech/Utterances.h"

#include <algorithm>

void Utterances::handedOver(std::size_t id, const QString& text, Clock::time_point now)
{
    if (finishedEarly.erase(id) != 0) {
        if (begunEarly.erase(id) == 0)
            neverHeard.push_back(text);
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
    if (!found->begun)
        neverHeard.push_back(found->text);
    pending.erase(found);
    startClockOfFirst(now);
}

std::optional<Utterances::Clock::time_point> Utterances::deadline() const
{
    if (!neverHeard.empty())
        return Clock::time_point::min();
    if (pending.empty())
        return std::nullopt;
    return pending.front().deadline;
}

std::optional<QString> Utterances::takeLate(Clock::time_point now)
{
    if (!neverHeard.empty()) {
        QString text = neverHeard.front();
        neverHeard.pop_front();
        return text;
    }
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
    neverHeard.clear();
    begunEarly.clear();
    finishedEarly.clear();
    return texts;
}

void Utterances::startClockOfFirst(Clock::time_point now)
{
    if (!pending.empty() && !pending.front().begun && !pending.front().deadline)
        pending.front().deadline = now + bound;
}
