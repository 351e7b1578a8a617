#include "platform/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace {

using namespace std::chrono_literals;

constexpr auto ExitPollInterval = 250ms;

// waitid on this child alone: through its pidfd where there is one, which cannot
// name another process.
int waitFor(pid_t pid, const FileDescriptor& processFd, siginfo_t& info, int options)
{
    info = {};
    int result = 0;
    do {
        result = processFd.isOpen() ? ::waitid(idtype_t(P_PIDFD), id_t(processFd.get()), &info, options)
                                    : ::waitid(P_PID, id_t(pid), &info, options);
    } while (result < 0 && errno == EINTR);
    return result;
}

} // namespace

ChildProcess::ChildProcess(pid_t pid, QObject* parent)
    : QObject(parent), pid(pid), processFd(int(::syscall(SYS_pidfd_open, pid, 0)))
{
    // Told of its end without a handler for SIGCHLD, which belongs to Qt. A pidfd is
    // opened close-on-exec.
    if (processFd.isOpen()) {
        exitNotifier = std::make_unique<QSocketNotifier>(processFd.get(), QSocketNotifier::Read);
        connect(exitNotifier.get(), &QSocketNotifier::activated, this, &ChildProcess::reap);
        return;
    }
    exitPoll.setInterval(ExitPollInterval);
    exitPoll.callOnTimeout(this, &ChildProcess::reap);
    exitPoll.start();
}

ChildProcess::~ChildProcess()
{
    if (!gone)
        collect();
}

void ChildProcess::killGroup()
{
    // A pid not reaped yet cannot be given to another process, nor can the group it
    // leads. Only this process reaps it, from the event loop, so that holds until the
    // kill below, with one exception: where SIGCHLD is ignored, the system reaps it
    // the moment it ends. For that pid and group to name a stranger's by then, the
    // whole pid space would have to be used up in the microseconds between; that is
    // taken, so that what it started in its group ends with it.
    if (gone || !unreaped())
        return;
    ::kill(-pid, SIGKILL);
    // The group is its own only once it has called setsid; the process itself, always.
    if (processFd.isOpen())
        ::syscall(SYS_pidfd_send_signal, processFd.get(), SIGKILL, nullptr, 0);
    else
        ::kill(pid, SIGKILL);
}

bool ChildProcess::unreaped() const
{
    siginfo_t info;
    return waitFor(pid, processFd, info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// Reaps it if it has ended; whether it is gone, reaped here or by the system (ECHILD).
bool ChildProcess::collect()
{
    siginfo_t info;
    gone = waitFor(pid, processFd, info, WEXITED | WNOHANG) != 0 || info.si_pid != 0;
    return gone;
}

void ChildProcess::reap()
{
    if (gone || !collect())
        return;
    exitPoll.stop();
    exitNotifier.reset();
    processFd = FileDescriptor();
    // A receiver may delete this: nothing of it is used after.
    emit ended();
}
