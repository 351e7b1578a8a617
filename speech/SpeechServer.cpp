#include "speech/SpeechServer.h"

#include "platform/SystemReason.h"
#include "speech/SpeechBounds.h"
#include "speech/SpeechEnvironment.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

using namespace std::chrono_literals;

constexpr auto ExitPollInterval = 250ms;

// In the child between fork and exec: only async-signal-safe calls. Never returns.
[[noreturn]] void becomeServer(pid_t parent, int errorOutput, const char* program, char* const* arguments)
{
    ::setsid();
    // Ends with this program even when it is killed outright; a parent that died
    // before this was set has already gone.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        ::_exit(127);
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (input < 0 || output < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0
        || ::dup2(errorOutput, STDERR_FILENO) < 0)
        ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signal : {SIGINT, SIGHUP, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD})
        ::signal(signal, SIG_DFL);
    ::execv(program, arguments);
    ::_exit(127);
}

} // namespace

OwnSpeechServer::~OwnSpeechServer()
{
    stop();
}

QString OwnSpeechServer::socketPath() const
{
    return directory + u"/speechd.sock"_s;
}

std::optional<QString> OwnSpeechServer::start(const QString& program)
{
    stop();
    const QString parentDirectory = runtimeDirectory();
    QDir().mkpath(parentDirectory);
    QByteArray made = QFile::encodeName(parentDirectory + u"/rollcall-speech-XXXXXX"_s);
    // mkdtemp makes it with mode 0700.
    if (!::mkdtemp(made.data()))
        return parentDirectory + u": "_s + systemReason(errno);
    directory = QFile::decodeName(made);

    const QByteArray programPath = QFile::encodeName(program);
    const QByteArray socket = QFile::encodeName(socketPath());
    const QByteArray pidFile = QFile::encodeName(directory + u"/speechd.pid"_s);
    const QByteArray lifetime = QByteArray::number(qint64(Speech::IdleServerLifetime.count()));
    const char* arguments[] = {"speech-dispatcher", "--run-single", "--timeout", lifetime.constData(),
                               "--communication-method", "unix_socket", "--socket-path", socket.constData(),
                               "--pid-file", pidFile.constData(), nullptr};

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return systemReason(errno);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0)
        becomeServer(parent, errorPipe[1], programPath.constData(), const_cast<char* const*>(arguments));
    const int forkError = errno;
    ::close(errorPipe[1]);
    if (child < 0) {
        ::close(errorPipe[0]);
        forget();
        return systemReason(forkError);
    }
    pid = child;
    errorOutput.clear();
    errorFd = errorPipe[0];
    errorNotifier = std::make_unique<QSocketNotifier>(errorFd, QSocketNotifier::Read);
    connect(errorNotifier.get(), &QSocketNotifier::activated, this, &OwnSpeechServer::readErrorOutput);
    watchExit();
    return std::nullopt;
}

// Told of its end without a handler for SIGCHLD, which belongs to Qt.
void OwnSpeechServer::watchExit()
{
    processFd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (processFd >= 0) {
        ::fcntl(processFd, F_SETFD, FD_CLOEXEC);
        exitNotifier = std::make_unique<QSocketNotifier>(processFd, QSocketNotifier::Read);
        connect(exitNotifier.get(), &QSocketNotifier::activated, this, &OwnSpeechServer::reap);
        return;
    }
    exitPoll.setInterval(ExitPollInterval);
    exitPoll.callOnTimeout(this, &OwnSpeechServer::reap, Qt::UniqueConnection);
    exitPoll.start();
}

void OwnSpeechServer::stop()
{
    if (running()) {
        // Its process group: the server and the voice modules it started.
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        // Killed outright, it is gone at once.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    forget();
}

void OwnSpeechServer::readErrorOutput()
{
    constexpr qsizetype Kept = 4096;
    char chunk[512];
    ssize_t count = 0;
    while ((count = ::read(errorFd, chunk, sizeof chunk)) > 0) {
        if (errorOutput.size() < Kept)
            errorOutput.append(chunk, std::min<qsizetype>(count, Kept - errorOutput.size()));
    }
    if (count == 0) {
        // The server closed its error output (it ended, or never writes there again).
        errorNotifier.reset();
        ::close(errorFd);
        errorFd = -1;
    }
}

void OwnSpeechServer::reap()
{
    int status = 0;
    if (!running() || ::waitpid(pid, &status, WNOHANG) != pid)
        return;
    if (errorFd >= 0)
        readErrorOutput();
    forget();
    emit exited();
}

// Drops what belonged to the last server: it has been reaped, or was never started.
void OwnSpeechServer::forget()
{
    pid = -1;
    exitPoll.stop();
    exitNotifier.reset();
    errorNotifier.reset();
    for (int* fd : {&processFd, &errorFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    if (!directory.isEmpty())
        QDir(directory).removeRecursively();
    directory.clear();
}
