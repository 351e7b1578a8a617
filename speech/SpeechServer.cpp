#include "speech/SpeechServer.h"

#include "platform/ChildProcess.h"
#include "platform/SystemReason.h"
#include "speech/SpeechBounds.h"
#include "speech/SpeechEnvironment.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// What the child writes to its error output when it cannot become the server,
// followed by the errno value and what failed. strerror is not async-signal-safe:
// the reason is worded by the parent.
constexpr char StartFailed[] = "rollcall: server not started: ";

// Async-signal-safe: tells why the child could not become the server, and ends it.
[[noreturn]] void failStart(int errorOutput, const char* what)
{
    int error = errno;
    char digits[12];
    char* first = digits + sizeof digits;
    do
        *--first = char('0' + error % 10);
    while ((error /= 10) > 0);
    const auto put = [errorOutput](const char* text, size_t length) { (void)!::write(errorOutput, text, length); };
    put(StartFailed, sizeof StartFailed - 1);
    put(first, size_t(digits + sizeof digits - first));
    put(" ", 1);
    put(what, std::strlen(what));
    put("\n", 1);
    ::_exit(127);
}

// Async-signal-safe. Where rollcall runs with a standard stream closed, a descriptor
// may land on 0, 1 or 2; one moved above them is put in its place by a dup2, which
// clears close-on-exec, and overwrites nothing still needed.
int aboveStandardStreams(int fd)
{
    return fd >= 0 && fd <= STDERR_FILENO ? ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1) : fd;
}

// In the child between fork and exec: only async-signal-safe calls. Never returns.
[[noreturn]] void becomeServer(pid_t parent, int errorPipe, const char* program, char* const* arguments)
{
    const int errorOutput = aboveStandardStreams(errorPipe);
    if (errorOutput < 0)
        ::_exit(127);
    ::setsid();
    // Ends with this program even when it is killed outright; a parent that died
    // before this was set has already gone, and nobody reads why.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        failStart(errorOutput, "prctl");
    if (::getppid() != parent)
        ::_exit(127);
    const int input = aboveStandardStreams(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int output = aboveStandardStreams(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (input < 0 || output < 0)
        failStart(errorOutput, "/dev/null");
    if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0
        || ::dup2(errorOutput, STDERR_FILENO) < 0)
        failStart(errorOutput, "dup2");
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signal : {SIGINT, SIGHUP, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD})
        ::signal(signal, SIG_DFL);
    ::execv(program, arguments);
    failStart(errorOutput, program);
}

} // namespace

OwnSpeechServer::~OwnSpeechServer()
{
    stop();
}

QString OwnSpeechServer::socketPath() const
{
    return folder.path() + u"/speechd.sock"_s;
}

QString OwnSpeechServer::failure() const
{
    if (!errorOutput.startsWith(StartFailed))
        return QString::fromLocal8Bit(errorOutput).trimmed();
    const QByteArray told = errorOutput.sliced(sizeof StartFailed - 1).split('\n').first();
    const qsizetype space = told.indexOf(' ');
    if (space < 0)
        return QString::fromLocal8Bit(errorOutput).trimmed();
    return QFile::decodeName(told.sliced(space + 1)) + u": "_s + systemReason(told.first(space).toInt());
}

std::optional<QString> OwnSpeechServer::start(const QString& program)
{
    stop();
    if (const std::optional<QString> why = folder.make(runtimeDirectory()))
        return why;

    const QByteArray programPath = QFile::encodeName(program);
    const QByteArray socket = QFile::encodeName(socketPath());
    const QByteArray pidFile = QFile::encodeName(folder.path() + u"/speechd.pid"_s);
    const QByteArray lifetime = QByteArray::number(qint64(Speech::IdleServerLifetime.count()));
    const char* arguments[] = {"speech-dispatcher", "--run-single", "--timeout", lifetime.constData(),
                               "--communication-method", "unix_socket", "--socket-path", socket.constData(),
                               "--pid-file", pidFile.constData(), nullptr};

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        const int pipeError = errno;
        forget();
        return systemReason(pipeError);
    }
    errorFd = FileDescriptor(errorPipe[0]);
    FileDescriptor errorWriteEnd(errorPipe[1]);
    // Non-blocking on this end only: the server's writes wait for room, as they would anywhere.
    if (::fcntl(errorFd.get(), F_SETFL, O_NONBLOCK) != 0) {
        const int pipeError = errno;
        forget();
        return systemReason(pipeError);
    }
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0)
        becomeServer(parent, errorWriteEnd.get(), programPath.constData(), const_cast<char* const*>(arguments));
    const int forkError = errno;
    errorWriteEnd = FileDescriptor();
    if (child < 0) {
        forget();
        return systemReason(forkError);
    }
    errorOutput.clear();
    errorNotifier = std::make_unique<QSocketNotifier>(errorFd.get(), QSocketNotifier::Read);
    connect(errorNotifier.get(), &QSocketNotifier::activated, this, &OwnSpeechServer::readErrorOutput);
    server = new ChildProcess(child, this);
    connect(server, &ChildProcess::ended, this, &OwnSpeechServer::onEnded);
    return std::nullopt;
}

void OwnSpeechServer::stop()
{
    if (server) {
        // Its process group: the server and the voice modules it started.
        server->killGroup();
        // It stays a child of this until it is reaped.
        server->disconnect(this);
        connect(server, &ChildProcess::ended, server, &QObject::deleteLater);
        server = nullptr;
    }
    forget();
}

void OwnSpeechServer::readErrorOutput()
{
    constexpr qsizetype Kept = 4096;
    char chunk[512];
    ssize_t count = 0;
    while ((count = ::read(errorFd.get(), chunk, sizeof chunk)) > 0) {
        if (errorOutput.size() < Kept)
            errorOutput.append(chunk, std::min<qsizetype>(count, Kept - errorOutput.size()));
    }
    if (count == 0) {
        // The server closed its error output (it ended, or never writes there again).
        errorNotifier.reset();
        errorFd = FileDescriptor();
    }
}

void OwnSpeechServer::onEnded()
{
    if (errorFd.isOpen())
        readErrorOutput();
    std::exchange(server, nullptr)->deleteLater();
    forget();
    emit exited();
}

// Drops what belonged to the last server: it has ended, or was never started.
void OwnSpeechServer::forget()
{
    errorNotifier.reset();
    errorFd = FileDescriptor();
    folder.remove();
}
