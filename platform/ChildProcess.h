#pragma once

#include "platform/FileDescriptor.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <sys/types.h>

// A child of this process, told of its end from the event loop and signalled only
// while its pid is still its own: once reaped, by this process or by the system
// (where SIGCHLD is ignored), the pid may name a stranger's process. It is never
// waited for: a process stuck in the kernel would hold the caller as long. One not
// reaped when this object goes is left to the system, which reaps it when this
// process ends.
class ChildProcess final : public QObject {
    Q_OBJECT
public:
    // `pid` was forked by this process and is not reaped yet.
    explicit ChildProcess(pid_t pid, QObject* parent = nullptr);
    ~ChildProcess() override;

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // SIGKILL to it and to the process group it leads, unless it has been reaped.
    void killGroup();

signals:
    // It has ended and been reaped.
    void ended();

private:
    bool unreaped() const;
    bool collect();
    void reap();

    pid_t pid;
    FileDescriptor processFd;
    // After the descriptor it watches, so that it goes first.
    std::unique_ptr<QSocketNotifier> exitNotifier;
    // Looks for its end where the kernel cannot tell it through a descriptor.
    QTimer exitPoll;
    bool gone = false;
};
