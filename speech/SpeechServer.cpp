#include "speech/SpeechServer.h"

#include <libspeechd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <thread>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

extern char** environ;

namespace SpeechServer {
namespace {

using namespace std::chrono_literals;

constexpr auto StartBound = 15s;
constexpr auto StopBound = 2s;
constexpr auto PollInterval = 20ms;

const char* const Program = "speech-dispatcher";

// The inode of the socket listening on a path, from the kernel's table of unix sockets.
std::optional<QByteArray> listeningInode(const QByteArray& socket)
{
    QFile table(u"/proc/net/unix"_s);
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr unsigned AcceptsConnections = 0x10000;
    table.readLine(); // the header
    while (!table.atEnd()) {
        // Num RefCount Protocol Flags Type St Inode Path
        const QList<QByteArray> fields = table.readLine().trimmed().split(' ');
        QList<QByteArray> columns;
        for (const QByteArray& field : fields) {
            if (!field.isEmpty())
                columns << field;
        }
        if (columns.size() >= 8 && columns[7] == socket && (columns[3].toUInt(nullptr, 16) & AcceptsConnections))
            return columns[6];
    }
    return std::nullopt;
}

// Only this user's processes are ever looked into or stopped.
bool ownedByThisUser(const QByteArray& processDirectory)
{
    struct stat owner {};
    return ::stat(processDirectory.constData(), &owner) == 0 && owner.st_uid == ::getuid();
}

// The process of this user that holds the socket open.
std::optional<pid_t> holderOf(const QByteArray& inode)
{
    const QByteArray link = "socket:[" + inode + ']';
    const QStringList processes = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& process : processes) {
        bool isPid = false;
        const pid_t pid = process.toInt(&isPid);
        const QByteArray directory = "/proc/" + process.toLatin1();
        if (!isPid || !ownedByThisUser(directory))
            continue;
        const QByteArray fds = directory + "/fd/";
        for (const QString& fd : QDir(QString::fromLatin1(fds)).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char target[64] = {};
            const ssize_t length = ::readlink((fds + fd.toLatin1()).constData(), target, sizeof target - 1);
            if (length > 0 && QByteArray(target, length) == link)
                return pid;
        }
    }
    return std::nullopt;
}

// A server that no longer listens (stuck while shutting down) is still named by the
// pid file beside its default socket.
std::optional<pid_t> fromPidFile(const QByteArray& socket)
{
    QFile pidFile(QFile::decodeName(socket.first(socket.lastIndexOf('/'))) + u"/pid/speech-dispatcher.pid"_s);
    if (!pidFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool isPid = false;
    const pid_t pid = pidFile.readAll().trimmed().toInt(&isPid);
    QFile name(u"/proc/%1/comm"_s.arg(pid));
    if (!isPid || pid <= 0 || !name.open(QIODevice::ReadOnly) || !name.readAll().startsWith("speech-dispatch") ||
        !ownedByThisUser("/proc/" + QByteArray::number(pid)))
        return std::nullopt;
    return pid;
}

bool waitUntilGone(pid_t pid, std::chrono::steady_clock::duration bound)
{
    const auto until = std::chrono::steady_clock::now() + bound;
    while (::kill(pid, 0) == 0) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(PollInterval);
    }
    return true;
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

} // namespace

std::optional<QByteArray> socketPath()
{
    char* error = nullptr;
    SPDConnectionAddress* address = spd_get_default_address(&error);
    std::free(error);
    if (!address)
        return std::nullopt;
    std::optional<QByteArray> path;
    if (address->method == SPD_METHOD_UNIX_SOCKET && address->unix_socket_name)
        path = QByteArray(address->unix_socket_name);
    SPDConnectionAddress__free(address);
    return path;
}

bool installed()
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(Program)).isEmpty();
}

bool listening(const QByteArray& socket)
{
    return listeningInode(socket).has_value();
}

bool answers(const QByteArray& socket, std::chrono::milliseconds bound)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, socket.constData(), std::size_t(socket.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    static constexpr char Quit[] = "QUIT\r\n";
    pollfd reply{fd, POLLIN, 0};
    char answer[64];
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                          ::send(fd, Quit, sizeof Quit - 1, MSG_NOSIGNAL) == ssize_t(sizeof Quit - 1) &&
                          ::poll(&reply, 1, int(bound.count())) > 0 && ::recv(fd, answer, sizeof answer, 0) > 0;
    ::close(fd);
    return answered;
}

std::optional<QString> start(const QByteArray& socket)
{
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return u"Speech Dispatcher could not be started: %1"_s.arg(QString::fromLocal8Bit(strerror(errno)));

    // The server detaches once it is ready: until then this waits for its first process.
    char* const arguments[] = {const_cast<char*>(Program), const_cast<char*>("--spawn"),
                               const_cast<char*>("--communication-method"), const_cast<char*>("unix_socket"),
                               const_cast<char*>("--socket-path"), const_cast<char*>(socket.constData()), nullptr};
    pid_t launcher = -1;
    int spawned = 0;
    {
        const SpawnSettings settings(errorPipe[1]);
        spawned = ::posix_spawnp(&launcher, Program, &settings.files, &settings.attributes, arguments, environ);
    }
    ::close(errorPipe[1]);
    if (spawned != 0) {
        ::close(errorPipe[0]);
        return u"Speech Dispatcher could not be started (%1): %2"_s
            .arg(QString::fromLatin1(Program), QString::fromLocal8Bit(strerror(spawned)));
    }

    // Read as it comes, so that a talkative server never blocks on a full pipe.
    ::fcntl(errorPipe[0], F_SETFL, O_NONBLOCK);
    QByteArray errorText;
    const auto readErrorOutput = [&] {
        char chunk[512];
        for (ssize_t count; (count = ::read(errorPipe[0], chunk, sizeof chunk)) > 0;)
            errorText.append(chunk, count);
    };
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + StartBound;
    pid_t finished = 0;
    while ((finished = ::waitpid(launcher, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
        readErrorOutput();
        std::this_thread::sleep_for(PollInterval);
    }
    readErrorOutput();
    ::close(errorPipe[0]);

    if (finished == 0) {
        ::kill(launcher, SIGKILL);
        ::waitpid(launcher, &status, 0);
        return u"Speech Dispatcher did not start within %1 seconds"_s
            .arg(std::chrono::duration_cast<std::chrono::seconds>(StartBound).count());
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return std::nullopt;
    const QString reason = QString::fromLocal8Bit(errorText).trimmed();
    return u"Speech Dispatcher refused to start%1"_s.arg(reason.isEmpty() ? QString() : u": "_s + reason);
}

void stop(const QByteArray& socket)
{
    const std::optional<QByteArray> inode = listeningInode(socket);
    std::optional<pid_t> server = inode ? holderOf(*inode) : std::nullopt;
    if (!server)
        server = fromPidFile(socket);
    if (!server)
        return;
    // Its own shutdown also ends its synthesis modules.
    ::kill(*server, SIGTERM);
    if (!waitUntilGone(*server, StopBound))
        ::kill(*server, SIGKILL);
}

} // namespace SpeechServer
