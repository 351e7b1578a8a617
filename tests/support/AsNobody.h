#pragma once

#include <QString>
#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// Root reads and writes anything, so permission checks run in a child process that
// has become "nobody"; what the step returns comes back through a pipe.
inline QString runAsNobody(const std::function<QString()>& step)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return QStringLiteral("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        // Group first: root's group would still give it the group's permissions.
        if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        const QByteArray result = step().toUtf8();
        (void)!::write(pipeEnds[1], result.constData(), size_t(result.size()));
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    QByteArray result;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, n);
    ::close(pipeEnds[0]);
    ::waitpid(child, nullptr, 0);
    return QString::fromUtf8(result);
}
