#include "roll/CallRecord.h"

#include "roll/Failure.h"
#include "roll/FileDescriptor.h"
#include "roll/RegularFile.h"

#include <QByteArrayList>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView Mark = "\xEF\xBB\xBF";

QByteArray csvField(const QString& text)
{
    QByteArray field = text.toUtf8();
    if (!field.contains(',') && !field.contains('"') && !field.contains('\r') && !field.contains('\n'))
        return field;
    return '"' + field.replace('"', "\"\"") + '"';
}

QByteArray csvRow(const QStringList& fields)
{
    QByteArrayList row;
    for (const QString& field : fields)
        row << csvField(field);
    return row.join(',') + "\r\n";
}

QByteArray headerRow()
{
    return csvRow({u"时间"_s, u"班级"_s, u"姓名"_s});
}

FileRefusal systemError(int error)
{
    return {FileRefusal::Kind::SystemError, error};
}

FileRefusal notRegular(mode_t mode)
{
    return {FileRefusal::Kind::NotRegular, 0, mode};
}

// How many bytes went out; errno tells why when not all did.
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

// Whether the file ends inside a quoted field: each quote opens or closes one (a
// doubled quote closes and opens again). Nothing when it cannot be read.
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
        for (ssize_t i = 0; i < count; ++i)
            inside ^= chunk[i] == '"';
        offset += count;
    }
}

// What must go before a new row: the rest of the mark and the header for a record
// holding no more than (the beginning of) the mark, the end of a row cut off. A
// record that does not begin with the mark is foreign: nothing may go after it.
struct Lead {
    QByteArray bytes;
    bool foreign = false;
};

std::variant<Lead, FileRefusal> leadFor(int fd, off_t size)
{
    char head[Mark.size()];
    const qsizetype headSize = qsizetype(std::min<off_t>(size, off_t(Mark.size())));
    if (!readAt(fd, head, headSize, 0))
        return systemError(errno);
    if (!Mark.startsWith(QByteArrayView(head, headSize)))
        return Lead{{}, true};
    if (size <= Mark.size())
        return Lead{Mark.sliced(size).toByteArray() + headerRow()};
    char last = 0;
    if (!readAt(fd, &last, 1, size - 1))
        return systemError(errno);
    if (last == '\n')
        return Lead{};
    const std::optional<bool> inside = endsInsideQuotes(fd);
    if (!inside)
        return systemError(errno);
    if (*inside)
        return Lead{"\"\r\n"};
    return Lead{last == '\r' ? "\n" : "\r\n"};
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
    return systemError(error);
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
            return systemError(errno);
        if (::rename(record.constData(), (directory + name).constData()) != 0)
            return systemError(errno);
        return name;
    }
    return systemError(EEXIST);
}

struct Appended {
    std::optional<QByteArray> movedAsideAs; // the old record's new name
};

std::variant<Appended, FileRefusal> appendRow(const QByteArray& directory, const QByteArray& record,
                                              const QByteArray& row, const QDateTime& when)
{
    // Looked at before it is opened: opening a device can already do something.
    struct stat status {};
    if (::stat(record.constData(), &status) == 0 && !S_ISREG(status.st_mode))
        return notRegular(status.st_mode);
    const int flags = O_RDWR | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const FileDescriptor file(::open(record.constData(), flags | O_CREAT, 0666));
    if (!file.isOpen())
        return systemError(errno);
    // It may have been swapped for something else in the meantime.
    if (::fstat(file.get(), &status) != 0)
        return systemError(errno);
    if (!S_ISREG(status.st_mode))
        return notRegular(status.st_mode);

    const auto lead = leadFor(file.get(), status.st_size);
    if (const auto* refusal = std::get_if<FileRefusal>(&lead))
        return *refusal;
    if (!std::get<Lead>(lead).foreign) {
        if (const auto refusal = writeRow(file.get(), status.st_size, std::get<Lead>(lead).bytes + row))
            return *refusal;
        return Appended{};
    }

    const auto moved = moveAside(directory, record, when);
    if (const auto* refusal = std::get_if<FileRefusal>(&moved))
        return *refusal;
    const FileDescriptor fresh(::open(record.constData(), flags | O_CREAT | O_EXCL, 0666));
    if (!fresh.isOpen())
        return systemError(errno);
    if (const auto refusal = writeRow(fresh.get(), 0, Mark.toByteArray() + headerRow() + row))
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
        const QByteArray row = csvRow({local.toString(u"yyyy-MM-dd HH:mm:ss"_s), className, name});
        const auto result = appendRow(list.directory(), filePath, row, local);
        if (const auto* refusal = std::get_if<FileRefusal>(&result))
            failed = refusal->reasonInChinese();
        else
            appended = std::get<Appended>(result);
    }
    if (failed) {
        if (failureReported)
            return std::nullopt;
        failureReported = true;
        throw Failure(u"无法写入点名记录 \"%1\"。\n%2\n点名照常进行；在能够写入之前，不再提示。"_s.arg(shownPath(), *failed));
    }
    failureReported = false;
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
    const FileDescriptor created(
        ::open(filePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!created.isOpen()) {
        if (errno == EEXIST)
            return false;
        throw failure(systemReason(errno));
    }
    const QByteArray header = Mark.toByteArray() + headerRow();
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
