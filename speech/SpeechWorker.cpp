#include "speech/SpeechWorker.h"

#include "speech/SpeechLanguage.h"
#include "speech/SpeechServer.h"

#include <libspeechd.h>

#include <thread>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <poll.h>
#include <pthread.h>

using namespace Qt::StringLiterals;

namespace Speech {
namespace {

using namespace std::chrono_literals;
using Clock = Utterances::Clock;

// A server that does not answer at once may be shutting down or still starting;
// loading its synthesis modules takes seconds on a busy machine.
constexpr auto ConnectBound = 15s;
constexpr auto ConnectRetryInterval = 100ms;
constexpr auto ServerStartInterval = 1s;
constexpr auto AnswerBound = 2s;
constexpr auto StuckBound = 6s;
// How often a connection with names in flight is checked for a server that went away.
constexpr auto LinkCheckInterval = 250ms;
// A request refused this often, each time on a fresh connection, is reported.
constexpr int Attempts = 3;

// Writes to a server that has gone away must fail with EPIPE, not kill the program.
// The library's event thread is started from this thread and inherits the mask.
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

// The library calls back without a context pointer, naming the client only.
class EventRoutes {
public:
    void add(std::size_t client, const std::shared_ptr<Queue>& queue)
    {
        std::lock_guard lock(mutex);
        routes[client] = queue;
    }
    void remove(std::size_t client, const std::shared_ptr<Queue>& queue)
    {
        std::lock_guard lock(mutex);
        const auto found = routes.find(client);
        if (found != routes.end() && found->second.lock() == queue)
            routes.erase(found);
    }
    std::shared_ptr<Queue> find(std::size_t client)
    {
        std::lock_guard lock(mutex);
        const auto found = routes.find(client);
        return found == routes.end() ? nullptr : found->second.lock();
    }

private:
    std::mutex mutex;
    std::map<std::size_t, std::weak_ptr<Queue>> routes;
};

EventRoutes& eventRoutes()
{
    static EventRoutes routes;
    return routes;
}

void onSpeechEvent(std::size_t message, std::size_t client, SPDNotificationType event)
{
    const std::shared_ptr<Queue> queue = eventRoutes().find(client);
    if (!queue)
        return;
    std::lock_guard lock(queue->mutex);
    if (event == SPD_EVENT_BEGIN)
        queue->utterances.begun(message);
    else if (event == SPD_EVENT_END || event == SPD_EVENT_CANCEL)
        queue->utterances.finished(message, Clock::now());
    queue->wake.notify_all();
}

// The value a query answers with ("NNN-value" before the "NNN OK" line), or none when
// the server did not answer: the library's own getters crash on a connection that
// broke while they waited.
std::optional<QByteArray> query(SPDConnection* server, const char* command)
{
    char* reply = nullptr;
    if (spd_execute_command_with_reply(server, command, &reply) != 0 || !reply) {
        std::free(reply);
        return std::nullopt;
    }
    const QByteArray first = QByteArray(reply).split('\n').first().trimmed();
    std::free(reply);
    if (first.size() < 4 || first[3] != '-')
        return std::nullopt;
    return first.sliced(4);
}

// What a name is spoken as: a NUL would end the text early, while the window shows
// what follows it.
QByteArray spokenText(const QString& text)
{
    QString spoken = text;
    spoken.replace(QChar(u'\0'), QChar(u' '));
    return spoken.toUtf8();
}

class Worker {
public:
    explicit Worker(std::shared_ptr<Queue> queue) : queue(std::move(queue)) {}

    void run()
    {
        blockBrokenPipeSignal();
        while (const std::optional<Duty> duty = nextDuty()) {
            if (const auto* request = std::get_if<Request>(&*duty))
                carryOut(*request);
            else if (const auto* late = std::get_if<Late>(&*duty))
                replaceSilentServer(late->text);
            else
                checkLink();
        }
        if (connection)
            spd_cancel(connection->server);
        disconnect();
        std::lock_guard lock(queue->mutex);
        queue->finished = true;
        queue->wake.notify_all();
    }

private:
    struct Late {
        QString text;
    };
    struct LinkCheck {};
    using Duty = std::variant<Request, Late, LinkCheck>;

    struct Connection {
        SPDConnection* server;
        std::size_t client;
        QString defaultLanguage;
    };

    // Waits for the next thing to do; none once the queue stops.
    std::optional<Duty> nextDuty()
    {
        std::unique_lock lock(queue->mutex);
        for (;;) {
            if (queue->stopping)
                return std::nullopt;
            const Clock::time_point now = Clock::now();
            if (std::optional<QString> late = queue->utterances.takeLate(now))
                return Late{std::move(*late)};
            if (queue->connectingAllowed && !queue->requests.empty()) {
                Request request = std::move(queue->requests.front());
                queue->requests.pop_front();
                return request;
            }
            std::optional<Clock::time_point> wakeAt = queue->utterances.deadline();
            if (!queue->utterances.empty()) {
                if (now >= nextLinkCheck)
                    return LinkCheck{};
                wakeAt = wakeAt ? std::min(*wakeAt, nextLinkCheck) : nextLinkCheck;
            }
            if (wakeAt)
                queue->wake.wait_until(lock, *wakeAt);
            else
                queue->wake.wait(lock);
        }
    }

    void carryOut(const Request& request)
    {
        if (const auto* volume = std::get_if<SetVolume>(&request))
            settings.volume = volume->volume;
        else if (const auto* rate = std::get_if<SetRate>(&request))
            settings.rate = rate->rate;

        for (int attempt = 0; attempt < Attempts; ++attempt) {
            if (!connection && !connect())
                return;
            if (apply(request))
                return;
            // Refused: the server may be shutting down; a fresh connection finds or starts another.
            disconnect();
        }
        queue->report(u"Speech Dispatcher refused the request"_s);
    }

    bool apply(const Request& request)
    {
        const Connection& c = *connection;
        if (const auto* volume = std::get_if<SetVolume>(&request))
            return spd_set_volume(c.server, volume->volume) == 0;
        if (const auto* rate = std::get_if<SetRate>(&request))
            return spd_set_voice_rate(c.server, rate->rate) == 0;
        const QString& text = std::get<Say>(request).text;
        spd_set_language(c.server, speechLanguageFor(text, c.defaultLanguage).toUtf8().constData());
        const int message = spd_say(c.server, SPD_MESSAGE, spokenText(text).constData());
        if (message < 0)
            return false;
        std::lock_guard lock(queue->mutex);
        queue->utterances.handedOver(std::size_t(message), text, Clock::now());
        return true;
    }

    // Attaches to the server that answers, or starts one; a server that is shutting
    // down or still starting is waited for, within a bound, before anything is said.
    bool connect()
    {
        const std::optional<QByteArray> socket = SpeechServer::socketPath();
        QString reason;
        const Clock::time_point until = Clock::now() + ConnectBound;
        Clock::time_point nextStart = Clock::now();
        const Clock::time_point giveUpWaitingAt = Clock::now() + StuckBound;
        bool stuckServerStopped = false;
        for (;;) {
            // The library waits for ever on a server that accepted the connection but
            // is shutting down: open only what has just answered.
            char* error = nullptr;
            SPDConnection* server = !socket || SpeechServer::answers(*socket, AnswerBound)
                ? spd_open2("rollcall", "main", nullptr, SPD_MODE_THREADED, nullptr, 0, &error)
                : nullptr;
            const QString refused = takeLibraryText(error).section(u". Autospawn"_s, 0, 0);
            if (server && attach(server))
                return true;
            if (!server && reason.isEmpty())
                reason = refused;
            if (Clock::now() >= until || stopping())
                break;
            if (socket && !SpeechServer::installed()) {
                reason = u"Speech Dispatcher is not installed (the program speech-dispatcher was not found)"_s;
                break;
            }
            if (socket && !stuckServerStopped && Clock::now() >= giveUpWaitingAt) {
                // Still not answering: stuck while shutting down, and in the way of a new one.
                stuckServerStopped = true;
                SpeechServer::stop(*socket);
            }
            if (socket && Clock::now() >= nextStart) {
                // A server still shutting down holds its pid file: starting may have to wait for it.
                nextStart = Clock::now() + ServerStartInterval;
                if (const std::optional<QString> notStarted = SpeechServer::start(*socket))
                    reason = *notStarted;
                continue;
            }
            std::this_thread::sleep_for(ConnectRetryInterval);
        }
        {
            // What waited was meant for this connection; the next request tries again.
            std::lock_guard lock(queue->mutex);
            std::erase_if(queue->requests, [](const Request& r) { return std::holds_alternative<Say>(r); });
        }
        queue->report(reason.isEmpty() ? u"Speech Dispatcher could not be reached"_s : reason);
        return false;
    }

    // False when the server went away while being set up.
    bool attach(SPDConnection* server)
    {
        spd_set_data_mode(server, SPD_DATA_TEXT);
        server->callback_begin = onSpeechEvent;
        server->callback_end = onSpeechEvent;
        server->callback_cancel = onSpeechEvent;
        spd_set_notification_on(server, SPD_BEGIN);
        spd_set_notification_on(server, SPD_END);
        spd_set_notification_on(server, SPD_CANCEL);
        const std::optional<QByteArray> client = query(server, "HISTORY GET CLIENT_ID");
        const std::optional<QByteArray> language = query(server, "GET LANGUAGE");
        bool numeric = false;
        const std::size_t clientId = client ? client->toULongLong(&numeric) : 0;
        if (!numeric || !language) {
            spd_close(server);
            return false;
        }
        eventRoutes().add(clientId, queue);
        connection = Connection{server, clientId, QString::fromUtf8(*language)};
        // A replaced server speaks as the first one did.
        if (settings.volume)
            spd_set_volume(server, *settings.volume);
        if (settings.rate)
            spd_set_voice_rate(server, *settings.rate);
        nextLinkCheck = Clock::now() + LinkCheckInterval;
        return true;
    }

    void disconnect()
    {
        if (!connection)
            return;
        eventRoutes().remove(connection->client, queue);
        spd_close(connection->server);
        connection.reset();
    }

    bool stopping()
    {
        std::lock_guard lock(queue->mutex);
        return queue->stopping;
    }

    // The library's event thread may already have closed the socket of a server that went.
    bool linkIsDown() const
    {
        pollfd link{connection->server->socket, POLLRDHUP, 0};
        return link.fd < 0 || (::poll(&link, 1, 0) > 0 && (link.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)));
    }

    // A server that went away took the names it had not finished with it: they go to
    // the next server quietly, as if the first had never been asked.
    void checkLink()
    {
        nextLinkCheck = Clock::now() + LinkCheckInterval;
        if (!connection || !linkIsDown())
            return;
        disconnect();
        handOverAgain(takeUnfinished());
    }

    // The server took a name and never began to speak it: its synthesis module is gone
    // and it will stay silent for every program. Say so, then start a fresh server.
    void replaceSilentServer(const QString& text)
    {
        const std::optional<QByteArray> socket = SpeechServer::socketPath();
        if (!connection || linkIsDown() || (socket && !SpeechServer::listening(*socket))) {
            // Not silent but going: a server that was shutting down when it took the name.
            disconnect();
            handOverAgain(QStringList{text} + takeUnfinished());
            return;
        }
        queue->report(u"\"%1\" could not be spoken: Speech Dispatcher took the name but did not begin "
                      "to speak it within %2 seconds (its voice has stopped working); the speech "
                      "server is being restarted"_s
                          .arg(text)
                          .arg(std::chrono::duration_cast<std::chrono::seconds>(BeginBound).count()));
        const QStringList waiting = takeUnfinished();
        if (socket)
            SpeechServer::stop(*socket);
        disconnect();
        if (connect())
            handOverAgain(waiting);
    }

    QStringList takeUnfinished()
    {
        std::lock_guard lock(queue->mutex);
        return queue->utterances.takeUnfinished();
    }

    void handOverAgain(const QStringList& texts)
    {
        for (const QString& text : texts)
            carryOut(Say{text});
    }

    struct Settings {
        std::optional<int> volume;
        std::optional<int> rate;
    };

    std::shared_ptr<Queue> queue;
    std::optional<Connection> connection;
    Settings settings;
    Clock::time_point nextLinkCheck;
};

} // namespace

void runWorker(const std::shared_ptr<Queue>& queue)
{
    Worker(queue).run();
}

} // namespace Speech
