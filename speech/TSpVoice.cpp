#include "TSpVoice.h"

#include "SpeechLanguage.h"

#include <libspeechd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <pthread.h>

namespace {

struct Connection {
    SPDConnection* server;
    QString defaultLanguage;
};

// A call to carry out on a connection; false when the server refused it.
using Call = std::function<bool(const Connection&)>;

constexpr auto ExitWait = std::chrono::seconds(2);

// Writes to a server that has gone away must fail with EPIPE, not kill the program;
// every write to the server happens on the worker thread.
void blockBrokenPipeSignal()
{
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

QString takeLibraryText(char* text)
{
    QString result = QString::fromUtf8(text).trimmed();
    std::free(text);
    return result;
}

} // namespace

// Shared by the window's thread and the worker, which may outlive the TSpVoice.
struct TSpVoice::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Call> pending;
    bool stopping = false;
    bool finished = false;
    TSpVoice* owner;

    void report(const QString& message)
    {
        std::lock_guard lock(mutex);
        if (owner)
            emit owner->failed(message);
    }
};

namespace {

class Worker {
public:
    explicit Worker(std::shared_ptr<TSpVoice::Queue> queue) : queue(std::move(queue)) {}

    void run()
    {
        blockBrokenPipeSignal();
        for (;;) {
            Call call;
            {
                std::unique_lock lock(queue->mutex);
                queue->wake.wait(lock, [this] { return queue->stopping || !queue->pending.empty(); });
                if (queue->stopping)
                    break;
                call = std::move(queue->pending.front());
                queue->pending.pop_front();
            }
            carryOut(call);
        }
        if (connection)
            spd_cancel(connection->server);
        disconnect();
        std::lock_guard lock(queue->mutex);
        queue->finished = true;
        queue->wake.notify_all();
    }

private:
    void carryOut(const Call& call)
    {
        if (!connection && !connect())
            return;
        if (call(*connection))
            return;
        // The server may have gone away since the last call: start afresh once.
        disconnect();
        if (!connect())
            return;
        if (call(*connection))
            return;
        disconnect();
        queue->report(QStringLiteral("Speech Dispatcher refused the request"));
    }

    bool connect()
    {
        char* error = nullptr;
        SPDConnection* server = spd_open2("rollcall", "main", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
        if (!server) {
            {
                // What waited was meant for this connection; the next call tries again.
                std::lock_guard lock(queue->mutex);
                queue->pending.clear();
            }
            const QString message = takeLibraryText(error);
            queue->report(message.isEmpty() ? QStringLiteral("Speech Dispatcher could not be reached") : message);
            return false;
        }
        std::free(error);
        spd_set_data_mode(server, SPD_DATA_TEXT);
        connection = Connection{server, takeLibraryText(spd_get_language(server))};
        return true;
    }

    void disconnect()
    {
        if (connection)
            spd_close(connection->server);
        connection.reset();
    }

    std::shared_ptr<TSpVoice::Queue> queue;
    std::optional<Connection> connection;
};

void enqueue(TSpVoice::Queue& queue, Call call)
{
    std::lock_guard lock(queue.mutex);
    queue.pending.push_back(std::move(call));
    queue.wake.notify_all();
}

} // namespace

TSpVoice::TSpVoice(QObject* parent)
    : SpeechOutput(parent), queue(std::make_shared<Queue>()), worker([shared = queue] { Worker(shared).run(); })
{
    queue->owner = this;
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

void TSpVoice::SetVolume(int volume)
{
    enqueue(*queue, [volume](const Connection& c) { return spd_set_volume(c.server, volume) == 0; });
}

void TSpVoice::SetRate(int rate)
{
    enqueue(*queue, [rate](const Connection& c) { return spd_set_voice_rate(c.server, rate) == 0; });
}

void TSpVoice::Speak(const QString& text)
{
    if (text.isEmpty())
        return;
    enqueue(*queue, [text](const Connection& c) {
        spd_set_language(c.server, speechLanguageFor(text, c.defaultLanguage).toUtf8().constData());
        return spd_say(c.server, SPD_MESSAGE, text.toUtf8().constData()) >= 0;
    });
}
