#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <deque>
#include <map>
#include <optional>

// A name on its way to the server: what the window shows, and what the voice is given.
struct SpokenName {
    QString shown;
    QString spoken;
    bool mandarin = false;
    // How many servers it has been handed to: one that went away may take it along.
    int handOvers = 0;
    // Which stop it was said for: a name said in parts is reported once.
    quint64 stop = 0;
};

// This client's names at one server, from the moment they are handed over until they
// end, with the deadlines by which each must begin and end. Time comes from the
// caller, so that nothing here waits.
class NameQueue {
public:
    using Clock = std::chrono::steady_clock;
    enum class Overdue { Nothing, NotBegun, NotEnded };

    NameQueue(std::chrono::milliseconds beginBound, std::chrono::milliseconds endBound);

    void setBeginBound(std::chrono::milliseconds bound) { beginBound = bound; }

    // Sent; the server has not yet said which id it took.
    void handed(SpokenName name);
    // The server's reply to the oldest name handed over.
    SpokenName takeHanded();
    // The server took the name under that id. Names before it that never began were
    // lost with a voice that stopped working: they come back.
    QList<SpokenName> registered(quint64 id, SpokenName name, Clock::time_point now);
    // BEGIN, END or CANCEL of a name; what it returns is lost as above.
    QList<SpokenName> event(int code, quint64 id, Clock::time_point now);

    // The name the server took under that id, while it is not done with.
    std::optional<SpokenName> inFlightName(quint64 id) const;

    std::optional<Clock::time_point> nextDeadline() const;
    Overdue overdue(Clock::time_point now) const;
    // The bound that ran out, for the message that says so.
    std::chrono::milliseconds overdueBound(Overdue overdue) const;

    // Everything not yet done with, in the order it was handed over; the queue is empty after.
    QList<SpokenName> takeAll();
    bool empty() const { return handing.empty() && inFlight.empty(); }

private:
    struct InFlight {
        SpokenName name;
        std::optional<Clock::time_point> mustBegin;
        std::optional<Clock::time_point> mustEnd;
        std::chrono::milliseconds endBound;
    };
    void timeFirstUnbegun(Clock::time_point now);
    std::chrono::milliseconds endBoundFor(const QString& spoken) const;

    std::chrono::milliseconds beginBound;
    std::chrono::milliseconds endBound;
    std::deque<SpokenName> handing;
    // Ids are the server's: it says this client's names in the order of their ids.
    std::map<quint64, InFlight> inFlight;
    // Events that came before the reply that says which name they are for.
    std::map<quint64, int> earlyEvents;
};
