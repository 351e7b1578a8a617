/*
 * Passes one load by move through a worker and back to `done`.
 */
#include "controller/RoundReader.h"

void RoundReader::read(RollSession::RoundLoad load)
{
    reading.run(
        [load = std::move(load)]() mutable {
            load.run();
            // A capture is not moved implicitly on return.
            return std::move(load);
        },
        [this](RollSession::RoundLoad loaded) {
            done(std::move(loaded));
            emit handedBack();
        });
}
