#pragma once

#include "platform/OffThread.h"
#include "roll/RollSession.h"

#include <QObject>

#include <functional>

// Runs a load of the round on a thread of its own and hands it back on this object's
// thread, where the session lives; a load that comes back after this object has gone
// is dropped.
class RoundReader final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(RollSession::RoundLoad)>;

    explicit RoundReader(Done done, QObject* parent = nullptr) : QObject(parent), done(std::move(done)) {}

    void read(RollSession::RoundLoad load);

signals:
    // A load was handed back, after `done` has taken it.
    void handedBack();

private:
    Done done;
    OffThread reading{this};
};
