#include "platform/ListWatcher.h"

#include <QFile>

#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray directoryOf(const QByteArray& filePath)
{
    return filePath.left(filePath.lastIndexOf('/') + 1);
}

} // namespace

ListWatcher::ListWatcher(const QByteArray& filePath, QObject* parent)
    : QObject(parent), listPath(filePath),
      directory(filePath.contains('/') ? ::open(directoryOf(filePath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1)
{
    if (!directory.isOpen())
        return;
    const QString directoryPath = u"/proc/self/fd/%1/"_s.arg(directory.get());
    fileInDirectory = directoryPath + QFile::decodeName(filePath.mid(directoryOf(filePath).size()));
    settleTimer.setSingleShot(true);
    settleTimer.setInterval(SettleTime);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, &settleTimer, qOverload<>(&QTimer::start));
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        fileNotified = true;
        settleTimer.start();
    });
    connect(&settleTimer, &QTimer::timeout, this, &ListWatcher::settled);
    watcher.addPath(directoryPath);
    watchFile();
    seen = state();
}

ListWatcher::FileState ListWatcher::state() const
{
    struct stat status {};
    if (::stat(listPath.constData(), &status) != 0)
        return {.error = errno};
    return {.device = status.st_dev,
            .inode = status.st_ino,
            .size = status.st_size,
            .changedSeconds = status.st_ctim.tv_sec,
            .changedNanoseconds = status.st_ctim.tv_nsec};
}

void ListWatcher::watchFile()
{
    // A file renamed over the list leaves the watch on the file it replaced, so the
    // watch is always set anew on whatever file has the name now. Only a missing
    // file cannot be watched; its directory tells when it appears.
    if (!watcher.files().isEmpty())
        watcher.removePaths(watcher.files());
    watcher.addPath(fileInDirectory);
}

void ListWatcher::noteOwnChange()
{
    if (!directory.isOpen())
        return;
    watchFile();
    seen = state();
}

void ListWatcher::settled()
{
    // Watched before it is looked at, so that no write after the look goes unnoticed.
    watchFile();
    const FileState now = state();
    // A notice from the file itself tells of a write even when size and time stay
    // the same: FAT keeps times to 2 seconds, and a quick fix may keep the size.
    if (!std::exchange(fileNotified, false) && now == seen)
        return;
    seen = now;
    emit changed();
}
