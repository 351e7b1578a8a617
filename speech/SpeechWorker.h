#pragma once

#include "speech/SpeechQueue.h"

#include <memory>

namespace Speech {

// Runs on the worker thread until the queue stops: connects on first use (to the
// running server, or to one it starts), carries out the requests in order, watches
// that every name handed over begins to sound, and replaces a server that has lost
// its voice.
void runWorker(const std::shared_ptr<Queue>& queue);

} // namespace Speech
