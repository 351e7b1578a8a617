#include "speech/SpeechServer.h"

#include "speech/SpeechBounds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

extern char** environ;

namespace {

const char* const Program = "speech-dispatcher";

// The runtime directory as speech-dispatcher's own clients find it: without one, the
// cache directory stands in.
QString runtimeDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

struct SpawnSettings {
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;

    explicit SpawnSettings(int errorOutput)
    {
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&files, errorOutput, STDERR_FILENO);

        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGINT, SIGHUP, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD})
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSettings()
    {
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

std::optional<QString> speechServerSocket()
{
    const QByteArray address = qgetenv("SPEECHD_ADDRESS");
    if (!address.isEmpty()) {
        if (address.startsWith("unix_socket:"))
            return QFile::decodeName(address.sliced(12));
        if (address != "unix_socket")
            return std::nullopt;
    }
    return runtimeDirectory() + u"/speech-dispatcher/speechd.sock"_s;
}

bool speechServerInstalled()
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(Program)).isEmpty();
}

SpeechServerProcess::~SpeechServerProcess()
{
    if (killTimer.isActive() && stillOurServer())
        ::kill(pid, SIGKILL);
    for (const int fd : {processFd, errorFd}) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::optional<QString> SpeechServerProcess::start(const QString& socket)
{
    if (running())
        return std::nullopt;
    const QString directory = QFileInfo(socket).absolutePath();
    QDir().mkpath(directory + u"/pid"_s);
    // Beside the socket, as the server's own default is: two servers on one socket
    // find each other through it.
    const QByteArray pidFile = QFile::encodeName(directory + u"/pid/speech-dispatcher.pid"_s);
    const QByteArray socketPath = QFile::encodeName(socket);
    const QByteArray lifetime = QByteArray::number(qint64(Speech::IdleServerLifetime.count()));

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return u"Speech Dispatcher could not be started: %1"_s.arg(systemError(errno));
    const char* arguments[] = {Program,           "--run-single",          "--timeout",          lifetime.constData(),
                               "--communication-method", "unix_socket", "--socket-path", socketPath.constData(),
                               "--pid-file",      pidFile.constData(),     nullptr};
    int spawned = 0;
    {
        const SpawnSettings settings(errorPipe[1]);
        spawned = ::posix_spawnp(&pid, Program, &settings.files, &settings.attributes,
                                 const_cast<char* const*>(arguments), environ);
    }
    ::close(errorPipe[1]);
    if (spawned != 0) {
        ::close(errorPipe[0]);
        pid = -1;
        return u"Speech Dispatcher could not be started (%1): %2"_s.arg(QString::fromLatin1(Program), systemError(spawned));
    }

    errorOutput.clear();
    errorFd = errorPipe[0];
    errorNotifier = std::make_unique<QSocketNotifier>(errorFd, QSocketNotifier::Read);
    connect(errorNotifier.get(), &QSocketNotifier::activated, this, &SpeechServerProcess::readErrorOutput);
    // Told of its end without a handler for SIGCHLD, which belongs to Qt.
    processFd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (processFd >= 0) {
        ::fcntl(processFd, F_SETFD, FD_CLOEXEC);
        exitNotifier = std::make_unique<QSocketNotifier>(processFd, QSocketNotifier::Read);
        connect(exitNotifier.get(), &QSocketNotifier::activated, this, &SpeechServerProcess::reap);
    }
    return std::nullopt;
}

void SpeechServerProcess::stop()
{
    if (!stillOurServer() || killTimer.isActive())
        return;
    ::kill(pid, SIGTERM);
    killTimer.setSingleShot(true);
    killTimer.setInterval(Speech::StopBound);
    disconnect(&killTimer, nullptr, this, nullptr);
    connect(&killTimer, &QTimer::timeout, this, [this] {
        if (stillOurServer())
            ::kill(pid, SIGKILL);
    });
    killTimer.start();
}

// Our child stays ours until it is reaped, so its pid cannot have been reused; the
// name guards against a start that failed before it became the server.
bool SpeechServerProcess::stillOurServer() const
{
    if (!running())
        return false;
    QFile name(u"/proc/%1/comm"_s.arg(pid));
    return name.open(QIODevice::ReadOnly) && name.readAll().startsWith("speech-dispatch");
}

void SpeechServerProcess::readErrorOutput()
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

void SpeechServerProcess::reap()
{
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid)
        return;
    if (errorFd >= 0)
        readErrorOutput();
    exitNotifier.reset();
    ::close(processFd);
    processFd = -1;
    pid = -1;
    killTimer.stop();
    emit exited();
}
