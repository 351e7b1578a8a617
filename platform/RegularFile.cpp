#include "platform/RegularFile.h"

#include "platform/FileDescriptor.h"

#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

FileRefusal tooLarge(qint64 maxBytes)
{
    return {FileRefusal::Kind::TooLarge, 0, 0, maxBytes};
}

std::optional<FileRefusal> refusalOf(const struct stat& status, qint64 maxBytes)
{
    if (!S_ISREG(status.st_mode))
        return FileRefusal{FileRefusal::Kind::NotRegular, 0, status.st_mode};
    if (status.st_size > maxBytes)
        return tooLarge(maxBytes);
    return std::nullopt;
}

} // namespace

// Both languages in one place, so that a new kind of refusal is said in each.
QString FileRefusal::phrased(bool chinese) const
{
    const auto say = [chinese](const QString& english, const QString& inChinese) {
        return chinese ? inChinese : english;
    };
    switch (kind) {
    case Kind::SystemError:
        return systemReason(error);
    case Kind::TooLarge:
        return say(u"It is larger than %1 KiB, the most it may hold"_s, u"它超过了 %1 KiB 的上限。"_s).arg(limit / 1024);
    case Kind::NotRegular:
        break;
    }
    if (S_ISDIR(mode))
        return chinese ? u"它是文件夹，不是普通文件。"_s : systemReason(EISDIR);
    if (S_ISFIFO(mode))
        return say(u"It is a named pipe (FIFO), not a regular file"_s, u"它是命名管道（FIFO），不是普通文件。"_s);
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return say(u"It is a device, not a regular file"_s, u"它是设备，不是普通文件。"_s);
    if (S_ISSOCK(mode))
        return say(u"It is a socket, not a regular file"_s, u"它是套接字，不是普通文件。"_s);
    return say(u"It is not a regular file"_s, u"它不是普通文件。"_s);
}

std::variant<OpenFile, FileRefusal> openRegularFile(const QByteArray& path, int flags, qint64 maxBytes)
{
    struct stat status {};
    if (::stat(path.constData(), &status) == 0) {
        if (const auto refusal = refusalOf(status, maxBytes))
            return *refusal;
    } else if (errno != ENOENT || !(flags & O_CREAT)) {
        return FileRefusal::system(errno);
    }
    FileDescriptor file(::open(path.constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!file.isOpen())
        return FileRefusal::system(errno);
    if (::fstat(file.get(), &status) != 0)
        return FileRefusal::system(errno);
    if (const auto refusal = refusalOf(status, maxBytes))
        return *refusal;
    return OpenFile{std::move(file), status};
}

std::variant<FileContent, FileRefusal> readRegularFile(const QByteArray& path, qint64 maxBytes)
{
    auto opened = openRegularFile(path, O_RDONLY, maxBytes);
    if (const auto* refusal = std::get_if<FileRefusal>(&opened))
        return *refusal;
    const OpenFile& file = std::get<OpenFile>(opened);
    FileContent content;
    content.status = file.status;
    content.bytes.reserve(qsizetype(content.status.st_size));
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(file.file.get(), chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return FileRefusal::system(errno);
        }
        if (count == 0)
            return content;
        // The file may grow while it is read.
        if (content.bytes.size() + count > maxBytes)
            return tooLarge(maxBytes);
        content.bytes.append(chunk, count);
    }
}

FileDescriptor createExclusively(const QByteArray& path, int flags)
{
    return FileDescriptor(::open(path.constData(),
                                 flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
}

qsizetype writeAll(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, std::size_t(bytes.size() - done));
        if (count < 0 && errno != EINTR)
            break;
        if (count > 0)
            done += count;
    }
    return done;
}
