#include "NameListFile.h"

#include "Failure.h"
#include "NameListDecoding.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void failToOpen(const QString& path, int error)
{
    throw Failure(QStringLiteral("Cannot open file \"%1\". %2")
                      .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error))));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd; }

private:
    int fd;
};

QByteArray readWhole(const QString& path)
{
    FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        failToOpen(path, errno);

    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        failToOpen(path, errno);
    if (S_ISDIR(status.st_mode))
        failToOpen(path, EISDIR);
    if (status.st_size > MaxNameListFileBytes)
        throw Failure(QStringLiteral("Text exceeds memo capacity"));

    QByteArray bytes;
    bytes.reserve(qsizetype(status.st_size));
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(file.get(), chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            failToOpen(path, errno);
        }
        if (count == 0)
            return bytes;
        // The file may grow while it is read (or be a pipe that stat cannot size).
        if (bytes.size() + count > MaxNameListFileBytes)
            throw Failure(QStringLiteral("Text exceeds memo capacity"));
        bytes.append(chunk, count);
    }
}

} // namespace

QString nameListPathIn(const QString& directory)
{
    return QDir::cleanPath(QDir(directory).absoluteFilePath(NameListFileName));
}

NameList loadNameListFile(const QString& absolutePath)
{
    return NameList(decodeNameListBytes(readWhole(absolutePath)));
}
