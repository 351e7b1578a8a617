#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <sys/types.h>

// Where this user's speech-dispatcher listens: the unix socket SPEECHD_ADDRESS names,
// or the one in the user's runtime directory that every client finds by default.
// None when the address is not a local socket.
std::optional<QString> speechServerSocket();

bool speechServerInstalled();

// A speech-dispatcher this program started itself, and the only kind it ever stops:
// a server someone else started may be the one a screen reader speaks through.
// It runs as a child in a session of its own, so Ctrl+C or a closed terminal leaves
// it working, and it ends by itself soon after its last client has gone.
class SpeechServerProcess final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // A server that is still running is left to end by itself; a stop under way is finished.
    ~SpeechServerProcess() override;

    SpeechServerProcess(const SpeechServerProcess&) = delete;
    SpeechServerProcess& operator=(const SpeechServerProcess&) = delete;

    // Why it could not be started, if it could not.
    std::optional<QString> start(const QString& socket);
    bool running() const { return pid > 0; }
    // What the last server wrote to its error output: why it ended, if it ended early.
    QString failure() const { return QString::fromLocal8Bit(errorOutput).trimmed(); }
    // SIGTERM now, SIGKILL if it is still there after Speech::StopBound. Never waits.
    void stop();

signals:
    void exited();

private:
    void readErrorOutput();
    void reap();
    bool stillOurServer() const;

    pid_t pid = -1;
    int processFd = -1;
    int errorFd = -1;
    std::unique_ptr<QSocketNotifier> exitNotifier;
    std::unique_ptr<QSocketNotifier> errorNotifier;
    QByteArray errorOutput;
    QTimer killTimer;
};
