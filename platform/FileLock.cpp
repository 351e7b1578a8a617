/*
 * Opens or creates the lock file and tries once for an exclusive flock, reporting held, busy or
 * failed.
 */
#include "platform/FileLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

FileLock lockFile(const QString& path)
{
    FileDescriptor lock(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.isOpen())
        return {FileDescriptor(), false, errno};
    // errno is read before `lock` closes, which could change it.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return {FileDescriptor(), errno == EWOULDBLOCK, errno == EWOULDBLOCK ? 0 : errno};
    return {std::move(lock), false, 0};
}
