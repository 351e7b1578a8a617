#include "roll/RoundFile.h"

#include "roll/Failure.h"
#include "roll/FileReplacement.h"
#include "roll/RegularFile.h"
#include "roll/RoundText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

using namespace Qt::StringLiterals;

RoundFile::RoundFile(const QString& settingsDirectory, const NameListPath& list)
    : filePath(settingsDirectory + u"rounds/"_s +
               QString::fromLatin1(QCryptographicHash::hash(list.bytes(), QCryptographicHash::Sha256).toHex()) +
               u".txt"_s),
      listShown(list.display())
{
}

std::vector<EntryKey> RoundFile::load() const
{
    const auto read = readRegularFile(QFile::encodeName(filePath), MaxBytes);
    if (const auto* refusal = std::get_if<FileRefusal>(&read)) {
        if (refusal->kind == FileRefusal::Kind::SystemError && refusal->error == ENOENT)
            return {};
        throw Failure(u"每人一次的记录无法读取，已重新开始一轮：%1\n%2"_s.arg(filePath, refusal->reason()));
    }
    auto parsed = parseRoundText(std::get<FileContent>(read).bytes);
    if (const auto* error = std::get_if<RoundTextError>(&parsed))
        throw Failure(u"每人一次的记录已损坏，已重新开始一轮：%1\n%2"_s.arg(filePath, error->reason));
    return std::get<std::vector<EntryKey>>(std::move(parsed));
}

void RoundFile::save(const std::vector<EntryKey>& called)
{
    const QByteArray text = roundText(listShown, called);
    if (text.size() > MaxBytes)
        throw Failure(u"Unable to write to %1. %2"_s.arg(
            filePath, FileRefusal{FileRefusal::Kind::TooLarge, 0, 0, MaxBytes}.reason()));
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    if (!replaceFileContent(QFile::encodeName(filePath), nullptr, text))
        throw Failure(u"Unable to write to %1"_s.arg(filePath));
}
