#pragma once

#include <QString>

#include <chrono>
#include <optional>

// Which speech server the voice speaks through, and how that server's life goes: the
// user's own while it serves; else one of this program's own, which is started, given
// its time, replaced once when its voice dies, and not replaced again before it has
// said a name. It only decides: the voice carries the steps out, and time is passed
// in, so nothing here waits.
class ServerLife {
public:
    using Clock = std::chrono::steady_clock;
    enum class Whose { Users, Own };
    enum class Phase { Idle, Connecting, Starting, Ready };

    struct Step {
        enum class Do {
            Nothing,
            // Open a connection to whose() server.
            Connect,
            StartOwn,
            // Look again after a while: its own server is not listening yet.
            Retry,
            // Choose a server again, if anything waits for one.
            Resume,
            // Report what waits with the reason; end its own server for a new one if told.
            GiveUp,
        };
        Do what = Do::Nothing;
        QString reason;
        bool replaceOwn = false;

        bool operator==(const Step&) const = default;
    };

    explicit ServerLife(std::chrono::milliseconds startBound);

    Phase phase() const { return currentPhase; }
    Whose whose() const { return server; }
    // Its own server has not begun a name yet: its voice module is still loading.
    bool cold() const { return isCold; }

    // Something waits for a server, and no connection is open.
    Step choose(bool ownRunning, bool userSocketKnown);
    void ownStarted(Clock::time_point now);
    // Its own server ended by itself, having written that to its error output.
    Step ownExited(const QString& failure);
    // The connection is set up and takes names.
    void ready();
    void begun();
    // The module has been seen saying names, not its recorded sentence.
    void voiceWorks();
    void stopStarting();

    // The connection was lost: nothing listens there, the server went away (having
    // served or not), or it broke the protocol or stopped answering.
    Step refused(bool ownRunning, const QString& ownFailure, Clock::time_point now);
    Step closed(bool wasReady, const QString& reason);
    Step broken(const QString& reason);
    // A name was not begun or not ended in time.
    Step overdue(const QString& why);
    // The server has only its dummy module left, which plays a recorded sentence.
    Step onlyDummyVoice(const QString& why);

private:
    Step ownFailed(const QString& reason);
    Step usersFailed(const QString& reason);

    std::chrono::milliseconds startBound;
    Phase currentPhase = Phase::Idle;
    Whose server = Whose::Users;
    // Frozen, not speech-dispatcher, or left without a voice: the rest of the run
    // speaks through a server of this program's own.
    bool usersGivenUp = false;
    struct Starting {
        Clock::time_point until;
        // Started for this attempt, and has never served.
        bool spawned;
    };
    std::optional<Starting> starting;
    int lossesInARow = 0;
    bool isCold = false;
    bool replacedSinceLastName = false;
};
