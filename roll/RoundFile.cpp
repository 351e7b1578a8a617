#include "roll/RoundFile.h"

#include "roll/Failure.h"
#include "platform/FileReplacement.h"
#include "platform/RegularFile.h"
#include "roll/RoundText.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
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

} // namespace

RoundFile::RoundFile(const QString& settingsDirectory, const NameListPath& list)
    : filePath(settingsDirectory + u"rounds/"_s +
               QString::fromLatin1(QCryptographicHash::hash(list.bytes(), QCryptographicHash::Sha256).toHex()) +
               u".txt"_s),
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
    const auto read = readRegularFile(QFile::encodeName(filePath), maxBytes);
    if (const auto* refusal = std::get_if<FileRefusal>(&read)) {
        if (refusal->kind == FileRefusal::Kind::SystemError && refusal->error == ENOENT)
            return {};
        throw Failure(u"每人一次的记录无法读取，已重新开始一轮：%1\n%2"_s.arg(filePath, refusal->reasonInChinese()));
    }
    auto parsed = parseRoundText(std::get<FileContent>(read).bytes);
    if (const auto* error = std::get_if<RoundTextError>(&parsed))
        throw Failure(u"每人一次的记录已损坏，已重新开始一轮：%1\n%2"_s.arg(filePath, error->reason));
    return std::get<std::vector<EntryKey>>(std::move(parsed));
}

void RoundFile::save(const std::vector<EntryKey>& called)
{
    const QByteArray text = roundText(listShown, called);
    std::optional<QString> failed;
    if (text.size() > MaxBytes) {
        failed = FileRefusal{FileRefusal::Kind::TooLarge, 0, 0, MaxBytes}.reasonInChinese();
    } else if (const int error = makeFolder(QFileInfo(filePath).absolutePath())) {
        failed = systemReason(error);
    } else if (const int notReplaced = replaceFileContent(QFile::encodeName(filePath), nullptr, text)) {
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
