#include "roll/CallRecord.h"

#include "roll/Failure.h"
#include "platform/FileDescriptor.h"
#include "roll/RecordText.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <limits>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

bool readAt(int fd, char* into, qsizetype count, off_t offset)
{
    ssize_t got = 0;
    do
        got = ::pread(fd, into, std::size_t(count), offset);
    while (got < 0 && errno == EINTR);
    if (got == count)
        return true;
    if (got >= 0)
        errno = EIO; // it shrank while it was read
    return false;
}

// Whether the file ends inside a quoted field. Nothing when it cannot be read.
std::optional<bool> endsInsideQuotes(int fd)
{
    bool inside = false;
    char chunk[64 * 1024];
    for (off_t offset = 0;;) {
        const ssize_t count = ::pread(fd, chunk, sizeof chunk, offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            return inside;
        inside = RecordText::insideQuotesAfter(QByteArrayView(chunk, count), inside);
        offset += count;
    }
}

// What must go before a new row (RecordText's rules, read from the file); nothing
// for a foreign record, after which nothing may go.
std::variant<std::optional<QByteArray>, FileRefusal> leadFor(int fd, off_t size)
{
    char head[RecordText::Mark.size()];
    const qsizetype headSize = qsizetype(std::min<off_t>(size, off_t(RecordText::Mark.size())));
    if (!readAt(fd, head, headSize, 0))
        return FileRefusal::system(errno);
    std::optional<QByteArray> lead = RecordText::leadFor(QByteArrayView(head, headSize), size);
    if (!lead || !lead->isEmpty())
        return lead;
    char last = 0;
    if (!readAt(fd, &last, 1, size - 1))
        return FileRefusal::system(errno);
    if (last == '\n')
        return lead;
    const std::optional<bool> inside = endsInsideQuotes(fd);
    if (!inside)
        return FileRefusal::system(errno);
    return std::optional(RecordText::endOfRow(last, *inside));
}

// Writes the row, and takes back a part of it (a full disk), unless the record has
// grown past it since.
std::optional<FileRefusal> writeRow(int fd, off_t sizeBefore, const QByteArray& bytes)
{
    const qsizetype written = writeAll(fd, bytes);
    if (written == bytes.size())
        return std::nullopt;
    const int error = errno;
    struct stat now {};
    if (written > 0 && ::fstat(fd, &now) == 0 && now.st_size == sizeBefore + written)
        (void)!::ftruncate(fd, sizeBefore);
    return FileRefusal::system(error);
}

// A free name beside the record, marked with the time of the row that moved it.
std::variant<QByteArray, FileRefusal> moveAside(const QByteArray& directory, const QByteArray& record,
                                                const QDateTime& when)
{
    const QByteArray stem = u"点名记录-旧-%1"_s.arg(when.toString(u"yyyyMMdd-HHmmss"_s)).toUtf8();
    for (int taken = 1; taken <= 100; ++taken) {
        const QByteArray name = stem + (taken > 1 ? '-' + QByteArray::number(taken) : QByteArray()) + ".csv";
        struct stat status {};
        if (::lstat((directory + name).constData(), &status) == 0)
            continue;
        if (errno != ENOENT)
            return FileRefusal::system(errno);
        if (::rename(record.constData(), (directory + name).constData()) != 0)
            return FileRefusal::system(errno);
        return name;
    }
    return FileRefusal::system(EEXIST);
}

struct Appended {
    std::optional<QByteArray> movedAsideAs; // the old record's new name
};

std::variant<Appended, FileRefusal> appendRow(const QByteArray& directory, const QByteArray& record,
                                              const QByteArray& row, const QDateTime& when)
{
    constexpr int flags = O_RDWR | O_APPEND;
    const auto opened = openRegularFile(record, flags | O_CREAT, std::numeric_limits<qint64>::max());
    if (const auto* refusal = std::get_if<FileRefusal>(&opened))
        return *refusal;
    const FileDescriptor& file = std::get<OpenFile>(opened).file;
    const struct stat& status = std::get<OpenFile>(opened).status;

    const auto lead = leadFor(file.get(), status.st_size);
    if (const auto* refusal = std::get_if<FileRefusal>(&lead))
        return *refusal;
    if (const auto& before = std::get<std::optional<QByteArray>>(lead)) {
        if (const auto refusal = writeRow(file.get(), status.st_size, *before + row))
            return *refusal;
        return Appended{};
    }

    const auto moved = moveAside(directory, record, when);
    if (const auto* refusal = std::get_if<FileRefusal>(&moved))
        return *refusal;
    const FileDescriptor fresh = createExclusively(record, flags);
    if (!fresh.isOpen())
        return FileRefusal::system(errno);
    if (const auto refusal = writeRow(fresh.get(), 0, RecordText::start() + row))
        return *refusal;
    return Appended{std::get<QByteArray>(moved)};
}

} // namespace

CallRecord::CallRecord(const NameListPath& list) : list(list), filePath(list.directory() + FileName.toUtf8()) {}

std::optional<QString> CallRecord::append(const QDateTime& when, const QString& className, const QString& name)
{
    std::optional<QString> failed;
    Appended appended;
    if (!list.isKnown()) {
        failed = list.unknownReason();
    } else {
        const QDateTime local = when.toLocalTime();
        const QByteArray row = RecordText::row({local.toString(u"yyyy-MM-dd HH:mm:ss"_s), className, name});
        const auto result = appendRow(list.directory(), filePath, row, local);
        if (const auto* refusal = std::get_if<FileRefusal>(&result))
            failed = refusal->reasonInChinese();
        else
            appended = std::get<Appended>(result);
    }
    if (failed) {
        if (!writeFailure.tell())
            return std::nullopt;
        throw Failure(u"无法写入点名记录 \"%1\"。\n%2\n点名照常进行；在能够写入之前，不再提示。"_s.arg(shownPath(), *failed));
    }
    writeFailure.clear();
    if (!appended.movedAsideAs)
        return std::nullopt;
    return u"点名记录 \"%1\" 不是本程序写下的 UTF-8 格式（可能被其他程序另存过），不能接着写。原来的记录没有删除，"
           "已改名为 \"%2\"；新的点名记录从这次点名开始。"_s.arg(shownPath(),
                                                          shownDirectory() + QString::fromUtf8(*appended.movedAsideAs));
}

bool CallRecord::createIfMissing() const
{
    const auto failure = [this](const QString& reason) {
        return Failure(u"无法创建点名记录 \"%1\"。\n%2"_s.arg(shownPath(), reason));
    };
    if (!list.isKnown())
        throw failure(list.unknownReason());
    const FileDescriptor created = createExclusively(filePath, O_WRONLY);
    if (!created.isOpen()) {
        if (errno == EEXIST)
            return false;
        throw failure(systemReason(errno));
    }
    const QByteArray header = RecordText::start();
    if (writeAll(created.get(), header) != header.size()) {
        const int error = errno;
        ::unlink(filePath.constData());
        throw failure(systemReason(error));
    }
    return true;
}

QUrl CallRecord::url() const
{
    return list.withFileName(FileName.toUtf8()).url();
}

QString CallRecord::shownDirectory() const
{
    const QString shown = list.display();
    return shown.left(shown.lastIndexOf(u'/') + 1);
}

QString CallRecord::shownPath() const
{
    return shownDirectory() + FileName;
}
