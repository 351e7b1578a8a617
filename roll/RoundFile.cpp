#include "roll/RoundFile.h"

#include "roll/Failure.h"
#include "platform/FileDescriptor.h"
#include "platform/FileReplacement.h"
#include "platform/RegularFile.h"
#include "roll/RoundText.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// 0, or why the folder cannot be made; a file in its place is left for the write to name.
// Each folder on the way is made in turn, so that the reason is that of the first one
// that cannot be: in a read-only home it is ~/.config that fails, and the last folder
// alone would only say that its parent is missing.
int makeFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    for (qsizetype end = path.indexOf('/', 1);; end = path.indexOf('/', end + 1)) {
        const QByteArray made = end < 0 ? path : path.first(end);
        if (::mkdir(made.constData(), 0777) != 0 && errno != EEXIST)
            return errno;
        if (end < 0)
            return 0;
    }
}

QString roundPath(const QString& settingsDirectory, const QByteArray& key)
{
    return settingsDirectory + u"rounds/"_s +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()) + u".txt"_s;
}

// What names the same list by whichever path it is reached; its path when the
// folder cannot be looked at.
QByteArray identityOf(const NameListPath& list)
{
    struct stat folder {};
    if (!list.isKnown() || ::stat(list.directory().constData(), &folder) != 0)
        return list.bytes();
    QByteArray identity = "folder " + QByteArray::number(quint64(folder.st_dev)) + ' ' +
                          QByteArray::number(quint64(folder.st_ino)) + '/' + list.fileName();
    // Each sheet of a workbook is a class of its own, with a round of its own.
    if (!list.sheet().isEmpty())
        identity += '\0' + list.sheet().toUtf8();
    return identity;
}

// Still the file as it was left: not replaced, not written by anyone else since.
bool unchanged(const struct stat& now, const struct stat& then)
{
    return now.st_dev == then.st_dev && now.st_ino == then.st_ino && now.st_size == then.st_size &&
           now.st_mtim.tv_sec == then.st_mtim.tv_sec && now.st_mtim.tv_nsec == then.st_mtim.tv_nsec;
}

// Gives the file its new name unless a file has that name already.
bool moveTo(const QByteArray& from, const QByteArray& to)
{
    return ::link(from.constData(), to.constData()) == 0 && ::unlink(from.constData()) == 0;
}

} // namespace

RoundFile::RoundFile(const QString& settingsDirectory, const NameListPath& list)
    : filePath(roundPath(settingsDirectory, identityOf(list))),
      pathNamed(roundPath(settingsDirectory, list.bytes())),
      listShown(list.display())
{
}

qint64 RoundFile::largestFor(const NameList& list)
{
    // A character takes at most 3 bytes in UTF-8; an occurrence, its tab and the line
    // break at most 12; the header names the list's path.
    constexpr qint64 header = 64 * 1024;
    return std::min(MaxBytes, header + 3 * qint64(list.characters()) + 12 * qint64(list.lineCount()));
}

std::vector<EntryKey> RoundFile::load(qint64 maxBytes) const
{
    kept.reset();
    takenFromPathNamed = false;
    auto read = readRegularFile(QFile::encodeName(filePath), maxBytes);
    const auto missing = [&read] {
        const auto* refusal = std::get_if<FileRefusal>(&read);
        return refusal && refusal->kind == FileRefusal::Kind::SystemError && refusal->error == ENOENT;
    };
    if (missing() && pathNamed != filePath) {
        read = readRegularFile(QFile::encodeName(pathNamed), maxBytes);
        takenFromPathNamed = !missing();
    }
    const QString& readFrom = takenFromPathNamed ? pathNamed : filePath;
    if (const auto* refusal = std::get_if<FileRefusal>(&read)) {
        if (missing())
            return {};
        throw Failure(u"每人一次的记录无法读取，已重新开始一轮：%1\n%2"_s.arg(readFrom, refusal->reasonInChinese()));
    }
    const FileContent& content = std::get<FileContent>(read);
    auto parsed = parseRoundText(content.bytes);
    if (const auto* error = std::get_if<RoundTextError>(&parsed))
        throw Failure(u"每人一次的记录已损坏，已重新开始一轮：%1\n%2"_s.arg(readFrom, error->reason));
    kept = Kept{content.status, wholeLines(content.bytes), std::get<std::vector<EntryKey>>(std::move(parsed))};
    return kept->entries;
}

void RoundFile::save(const std::vector<EntryKey>& called)
{
    std::optional<QString> failed;
    if (const int error = makeFolder(QFileInfo(filePath).absolutePath())) {
        failed = systemReason(error);
    } else if (const int notAppended = append(called); notAppended > 0) {
        failed = systemReason(notAppended);
    } else if (notAppended < 0) {
        QByteArray text = roundText(listShown, called);
        if (text.size() > MaxBytes)
            failed = FileRefusal{FileRefusal::Kind::TooLarge, 0, 0, MaxBytes}.reasonInChinese();
        else if (const int notReplaced = replace(called, std::move(text)))
            failed = systemReason(notReplaced);
    }
    if (!failed) {
        saveFailure.clear();
        return;
    }
    if (!saveFailure.tell())
        return;
    throw Failure(u"每人一次的记录无法保存：%1\n%2\n点名照常进行，本轮已点到的人仍然记着；在能够保存之前，不再提示。"_s.arg(
        filePath, *failed));
}

bool RoundFile::extendsKept(const std::vector<EntryKey>& called) const
{
    return called.size() >= kept->entries.size() &&
           std::equal(kept->entries.begin(), kept->entries.end(), called.begin());
}

int RoundFile::append(const std::vector<EntryKey>& called)
{
    if (!kept || !extendsKept(called))
        return -1;
    const QByteArray path = QFile::encodeName(filePath);
    if (takenFromPathNamed && !moveTo(QFile::encodeName(pathNamed), path))
        return -1;
    takenFromPathNamed = false;
    const FileDescriptor file(::open(path.constData(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat now {};
    if (!file.isOpen() || ::fstat(file.get(), &now) != 0 || !unchanged(now, kept->status))
        return -1;
    const QByteArray lines = roundLines(std::span(called).subspan(kept->entries.size()));
    if (kept->wholeLines + lines.size() > MaxBytes)
        return -1;
    // Once the file is touched it is no longer as it was left, whatever fails next.
    const auto failed = [this] {
        const int error = errno;
        kept.reset();
        return error;
    };
    if (kept->wholeLines < now.st_size && ::ftruncate(file.get(), off_t(kept->wholeLines)) != 0)
        return failed();
    if (writeAll(file.get(), lines) != lines.size() || ::fdatasync(file.get()) != 0 ||
        ::fstat(file.get(), &kept->status) != 0)
        return failed();
    kept->wholeLines += lines.size();
    kept->entries.insert(kept->entries.end(), called.begin() + std::ptrdiff_t(kept->entries.size()), called.end());
    return 0;
}

int RoundFile::replace(const std::vector<EntryKey>& called, QByteArray text)
{
    const QByteArray path = QFile::encodeName(filePath);
    kept.reset();
    if (const int error = replaceFileContent(path, nullptr, text))
        return error;
    if (std::exchange(takenFromPathNamed, false))
        ::unlink(QFile::encodeName(pathNamed).constData());
    struct stat status {};
    if (::stat(path.constData(), &status) == 0)
        kept = Kept{status, text.size(), called};
    return 0;
}
