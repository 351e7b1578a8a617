#include "TSpVoice.h"

#include "SpeechLanguage.h"

#include <libspeechd.h>

#include <csignal>
#include <cstdlib>
#include <pthread.h>

namespace {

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

struct TSpVoice::Connection {
    SPDConnection* server;
};

TSpVoice::TSpVoice(QObject* parent) : SpeechOutput(parent), worker([this] { run(); }) {}

TSpVoice::~TSpVoice()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    worker.join();
}

void TSpVoice::SetVolume(int volume)
{
    enqueue([volume](const Connection& c) { return spd_set_volume(c.server, volume) == 0; });
}

void TSpVoice::SetRate(int rate)
{
    enqueue([rate](const Connection& c) { return spd_set_voice_rate(c.server, rate) == 0; });
}

void TSpVoice::Speak(const QString& text)
{
    if (text.isEmpty())
        return;
    enqueue([this, text](const Connection& c) {
        spd_set_language(c.server, speechLanguageFor(text, defaultLanguage).toUtf8().constData());
        return spd_say(c.server, SPD_MESSAGE, text.toUtf8().constData()) >= 0;
    });
}

void TSpVoice::enqueue(Call call)
{
    {
        std::lock_guard lock(mutex);
        pending.push_back(std::move(call));
    }
    wake.notify_one();
}

void TSpVoice::run()
{
    blockBrokenPipeSignal();
    for (;;) {
        Call call;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !pending.empty(); });
            if (stopping)
                break;
            call = std::move(pending.front());
            pending.pop_front();
        }
        carryOut(call);
    }
    if (connection)
        spd_cancel(connection->server);
    disconnect();
}

void TSpVoice::carryOut(const Call& call)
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
    emit failed(QStringLiteral("Speech Dispatcher refused the request"));
}

bool TSpVoice::connect()
{
    char* error = nullptr;
    SPDConnection* server = spd_open2("rollcall", "main", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
    if (!server) {
        {
            // What waited was meant for this connection; the next call tries again.
            std::lock_guard lock(mutex);
            pending.clear();
        }
        const QString message = takeLibraryText(error);
        emit failed(message.isEmpty() ? QStringLiteral("Speech Dispatcher could not be reached") : message);
        return false;
    }
    std::free(error);
    connection = std::make_unique<Connection>(Connection{server});
    spd_set_data_mode(server, SPD_DATA_TEXT);
    defaultLanguage = takeLibraryText(spd_get_language(server));
    return true;
}

void TSpVoice::disconnect()
{
    if (connection)
        spd_close(connection->server);
    connection.reset();
}
