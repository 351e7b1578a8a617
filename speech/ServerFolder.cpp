#include "speech/ServerFolder.h"

#include "platform/FileLock.h"
#include "platform/SystemReason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString Prefix = u"rollcall-speech-"_s;
const QString LockName = u"/rollcall.lock"_s;
// Each try loses only to another start's clean-up in the moment before its lock is taken.
constexpr int Tries = 3;

// Still the file at `path`: a clean-up may have removed it while its lock was being taken.
bool stillAt(const FileDescriptor& lock, const QString& path)
{
    struct stat held{};
    struct stat named{};
    return ::fstat(lock.get(), &held) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Ours, and no process holds its lock (one whose lock file is missing is from before
// there was a lock, or its maker was killed before it took it).
void removeStale(const QString& parent)
{
    const QStringList names = QDir(parent).entryList({Prefix + u'*'}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QString& name : names) {
        const QString path = parent + u'/' + name;
        const QFileInfo info(path);
        if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid())
            continue;
        const FileLock stale = lockFile(path + LockName);
        if (stale.descriptor.isOpen())
            QDir(path).removeRecursively();
    }
}

} // namespace

std::optional<QString> ServerFolder::make(const QString& parent)
{
    remove();
    QDir().mkpath(parent);
    removeStale(parent);
    for (int attempt = 0; attempt < Tries; ++attempt) {
        QByteArray made = QFile::encodeName(parent + u'/' + Prefix + u"XXXXXX"_s);
        // mkdtemp makes it with mode 0700.
        if (!::mkdtemp(made.data()))
            return parent + u": "_s + systemReason(errno);
        const QString path = QFile::decodeName(made);
        FileLock taken = lockFile(path + LockName);
        const int lockError = errno;
        if (taken.descriptor.isOpen() && stillAt(taken.descriptor, path + LockName)) {
            folder = path;
            lock = std::move(taken.descriptor);
            return std::nullopt;
        }
        // Its own fresh folder, still there, where no lock can be made: no clean-up is to blame.
        if (!taken.heldElsewhere && !taken.descriptor.isOpen() && QFileInfo::exists(path)) {
            QDir(path).removeRecursively();
            return path + LockName + u": "_s + systemReason(lockError);
        }
    }
    return parent + u": "_s + systemReason(EAGAIN);
}

void ServerFolder::remove()
{
    // Removed while its lock is held, so that no clean-up takes it for stale first.
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
    folder.clear();
    lock = FileDescriptor();
}
