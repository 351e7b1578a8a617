#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <set>

// The names handed to the speech server and not yet finished, in the order it speaks
// them. Only the first unfinished name can be late: a name waiting behind another
// starts its clock when the one before it ends, so a queue is never taken for silence.
class Utterances {
public:
    using Clock = std::chrono::steady_clock;

    explicit Utterances(Clock::duration beginBound) : bound(beginBound) {}

    void handedOver(std::size_t id, const QString& text, Clock::time_point now);
    // Server notifications; they may arrive before handedOver() has recorded the id.
    void begun(std::size_t id);
    // A name that finishes without having begun was never heard: it is late at once.
    void finished(std::size_t id, Clock::time_point now);

    // When the first unfinished name must have begun to sound; none while it sounds.
    std::optional<Clock::time_point> deadline() const;
    // The text of the first name if it is late by now, taken out of the record.
    std::optional<QString> takeLate(Clock::time_point now);
    // Names not yet finished, in order, for a new connection when the server went away
    // (one it was speaking was cut off); the record is emptied.
    QStringList takeUnfinished();
    bool empty() const { return pending.empty(); }

private:
    struct Utterance {
        std::size_t id;
        QString text;
        bool begun = false;
        std::optional<Clock::time_point> deadline;
    };
    void startClockOfFirst(Clock::time_point now);

    Clock::duration bound;
    std::deque<Utterance> pending;
    std::deque<QString> neverHeard;
    std::set<std::size_t> begunEarly;
    std::set<std::size_t> finishedEarly;
};
