#include "speech/TSpVoice.h"

#include "speech/SpeechQueue.h"
#include "speech/SpeechWorker.h"

#include <QMetaObject>

#include <chrono>

namespace Speech {

void Queue::report(const QString& message)
{
    std::lock_guard lock(mutex);
    if (!owner)
        return;
    // Posted, not emitted: a handler connected without a context object would
    // otherwise run on the worker, and one that speaks again would wait for itself.
    QMetaObject::invokeMethod(
        owner, [owner = owner, message] { emit owner->failed(message); }, Qt::QueuedConnection);
}

} // namespace Speech

namespace {

constexpr auto ExitWait = std::chrono::seconds(2);

void enqueue(Speech::Queue& queue, Speech::Request request)
{
    std::lock_guard lock(queue.mutex);
    queue.requests.push_back(std::move(request));
    queue.wake.notify_all();
}

} // namespace

TSpVoice::TSpVoice(Connecting connecting, QObject* parent)
    : SpeechOutput(parent), queue(std::make_shared<Speech::Queue>())
{
    queue->owner = this;
    queue->connectingAllowed = connecting == Connecting::AtFirstCall;
    worker = std::thread([shared = queue] { Speech::runWorker(shared); });
}

TSpVoice::~TSpVoice()
{
    std::unique_lock lock(queue->mutex);
    queue->owner = nullptr;
    queue->stopping = true;
    queue->wake.notify_all();
    const bool finished = queue->wake.wait_for(lock, ExitWait, [this] { return queue->finished; });
    lock.unlock();
    if (finished)
        worker.join();
    else
        worker.detach();
}

void TSpVoice::allowConnecting()
{
    std::lock_guard lock(queue->mutex);
    queue->connectingAllowed = true;
    queue->wake.notify_all();
}

void TSpVoice::SetVolume(int volume)
{
    enqueue(*queue, Speech::SetVolume{volume});
}

void TSpVoice::SetRate(int rate)
{
    enqueue(*queue, Speech::SetRate{rate});
}

void TSpVoice::Speak(const QString& text)
{
    if (!text.isEmpty())
        enqueue(*queue, Speech::Say{text});
}
