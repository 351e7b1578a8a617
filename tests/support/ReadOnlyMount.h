#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// What a step returned on a read-only file system, or why it did not run.
struct ReadOnlyRun {
    enum class Outcome { Ran, CannotMount, Failed };
    Outcome outcome = Outcome::Failed;
    QString output; // the step's result, why no read-only mount can be made, or what failed
};

// Runs `step` in a child process with a mount namespace of its own, in which `folder`
// holds a fresh tmpfs that `prepare` fills and that is then made read-only. There the
// system refuses every write with EROFS, root's too: a folder made read-only with chmod
// shows root nothing. Without the right to mount (a container), a user namespace is
// tried as well. `prepare` returns what failed, or nothing; what the step returns comes
// back through a pipe.
inline ReadOnlyRun runOnReadOnlyMount(const QString& folder, const std::function<QString()>& prepare,
                                      const std::function<QString()>& step)
{
    using Outcome = ReadOnlyRun::Outcome;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {Outcome::Failed, QStringLiteral("pipe failed")};
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const auto send = [&](char kind, const QByteArray& text) {
            const QByteArray message = kind + text;
            (void)!::write(pipeEnds[1], message.constData(), size_t(message.size()));
            ::_exit(0);
        };
        const auto failed = [&](const char* what) { send('N', QByteArray(what) + ": " + std::strerror(errno)); };
        const auto writeProc = [&](const char* file, const QByteArray& text) {
            const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
            const bool written = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
            if (fd >= 0)
                ::close(fd);
            if (!written)
                failed(file);
        };
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                failed("unshare");
            writeProc("/proc/self/setgroups", "deny");
            writeProc("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1");
            writeProc("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1");
        }
        // Nothing mounted here may show outside.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            failed("making the mounts private");
        const QByteArray path = QFile::encodeName(folder);
        constexpr unsigned long Flags = MS_NOSUID | MS_NODEV;
        if (::mount("tmpfs", path.constData(), "tmpfs", Flags, "size=1m,mode=0755") != 0)
            failed("mounting a tmpfs");
        if (const QString failure = prepare(); !failure.isEmpty())
            send('F', failure.toUtf8());
        if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_RDONLY | Flags, nullptr) != 0)
            failed("making the tmpfs read-only");
        send('R', step().toUtf8());
    }
    ::close(pipeEnds[1]);
    QByteArray result;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, n);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (result.isEmpty())
        return {Outcome::Failed, QStringLiteral("the child ended without a word, status %1").arg(status)};
    const char kind = result.front();
    return {kind == 'R' ? Outcome::Ran : kind == 'N' ? Outcome::CannotMount : Outcome::Failed,
            QString::fromUtf8(result.sliced(1))};
}
