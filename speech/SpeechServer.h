#pragma once

#include "platform/FileDescriptor.h"
#include "speech/ServerFolder.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>
#include <optional>

class ChildProcess;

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
    bool running() const { return server != nullptr; }
    QString socketPath() const;
    // Why the last server ended early, if it did: what it wrote to its error output,
    // or why it could not be made to run the program at all.
    QString failure() const;
    // Ends it and its voice modules, without waiting for them: nobody else speaks
    // through it. It is reaped later, from the event loop.
    void stop();

signals:
    // It ended by itself.
    void exited();

private:
    void readErrorOutput();
    void onEnded();
    void forget();

    ChildProcess* server = nullptr;
    ServerFolder folder;
    FileDescriptor errorFd;
    std::unique_ptr<QSocketNotifier> errorNotifier;
    QByteArray errorOutput;
};
