#include "platform/FileReplacement.h"

#include "platform/FileDescriptor.h"
#include "platform/RegularFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>

namespace {

// 0, or the errno of the write that failed. The file is new or just opened, so its
// position is its start.
int writeWhole(int fd, const QByteArray& bytes)
{
    return writeAll(fd, bytes) == bytes.size() ? 0 : errno;
}

int writeInPlace(const QByteArray& path, const struct stat& old, const QByteArray& bytes)
{
    const FileDescriptor file(::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen())
        return errno;
    struct stat now {};
    if (::fstat(file.get(), &now) != 0)
        return errno;
    // Another file took its place meanwhile: writing there would change the wrong one.
    if (!S_ISREG(now.st_mode) || now.st_dev != old.st_dev || now.st_ino != old.st_ino)
        return ESTALE;
    if (const int error = writeWhole(file.get(), bytes))
        return error;
    if (::ftruncate(file.get(), off_t(bytes.size())) != 0 || ::fsync(file.get()) != 0)
        return errno;
    return 0;
}

struct TemporaryFile {
    FileDescriptor file;
    QByteArray path;
    int error = 0; // errno, when no file was made
};

// A new, hidden file in the directory of `path`, with the permissions of a new file.
TemporaryFile createBeside(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray prefix = path.first(slash + 1) + '.' + path.sliced(slash + 1) + '.';
    int error = EEXIST;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The system's source, not a seeded generator: processes forked from one
        // another share a generator's state and would try the same names, each
        // taken by a leftover of a write that was killed.
        QByteArray candidate = prefix + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        FileDescriptor file = createExclusively(candidate, O_WRONLY);
        if (file.isOpen())
            return {std::move(file), std::move(candidate)};
        error = errno;
        if (error != EEXIST)
            break;
    }
    return {FileDescriptor(), {}, error};
}

// Refused, not short of room: a full disk would cut an in-place write short too.
bool mayNotCreate(int error)
{
    return error == EACCES || error == EPERM;
}

// Gives the new file the old one's owner and group; false when this process may not.
bool takeOwnership(int fd, const struct stat& old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) == 0)
        return true;
    struct stat made {};
    return ::fstat(fd, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid;
}

} // namespace

int replaceFileContent(const QByteArray& path, const struct stat* old, const QByteArray& bytes)
{
    if (old && old->st_nlink > 1)
        return writeInPlace(path, *old, bytes);

    TemporaryFile temporary = createBeside(path);
    if (!temporary.file.isOpen()) {
        // A folder the user may not add to can still hold a file they may change.
        if (old && mayNotCreate(temporary.error))
            return writeInPlace(path, *old, bytes);
        return temporary.error;
    }
    const int fd = temporary.file.get();
    const auto discard = [&temporary](int error) {
        ::unlink(temporary.path.constData());
        return error;
    };
    if (old && !takeOwnership(fd, *old)) {
        discard(0);
        return writeInPlace(path, *old, bytes);
    }
    if (old && ::fchmod(fd, old->st_mode & 07777) != 0)
        return discard(errno);
    if (const int error = writeWhole(fd, bytes))
        return discard(error);
    if (::fsync(fd) != 0 || ::rename(temporary.path.constData(), path.constData()) != 0)
        return discard(errno);
    return 0;
}
