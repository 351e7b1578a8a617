#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <sys/types.h>

// A speech-dispatcher of rollcall's own, which no other program finds or shares: its
// socket and pid file are in a fresh directory that only this user can enter. It
// runs in a session of its own, so that Ctrl+C in a terminal leaves its voice
// modules alone, and it ends with this object, and with this program however that
// ends, SIGKILL included.
class OwnSpeechServer final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~OwnSpeechServer() override;

    OwnSpeechServer(const OwnSpeechServer&) = delete;
    OwnSpeechServer& operator=(const OwnSpeechServer&) = delete;

    // Starts the program as a new server; why it could not, if it could not.
    std::optional<QString> start(const QString& program);
    bool running() const { return pid > 0; }
    QString socketPath() const;
    // What the last server wrote to its error output: why it ended, if it ended early.
    QString failure() const { return QString::fromLocal8Bit(errorOutput).trimmed(); }
    // Ends it and its voice modules at once: nobody else speaks through it.
    void stop();

signals:
    // It ended by itself.
    void exited();

private:
    void watchExit();
    void readErrorOutput();
    void reap();
    void forget();

    pid_t pid = -1;
    QString directory;
    int processFd = -1;
    int errorFd = -1;
    std::unique_ptr<QSocketNotifier> exitNotifier;
    std::unique_ptr<QSocketNotifier> errorNotifier;
    // Looks for its end where the kernel cannot tell it through a descriptor.
    QTimer exitPoll;
    QByteArray errorOutput;
};
