#include "roll/IniFile.h"

#include "roll/Failure.h"
#include "platform/FileReplacement.h"
#include "roll/IniText.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Read and written here rather than through QSettings: QSettings keeps a process-wide
// cache that misses a hand edit of the same size within its timestamp resolution,
// and rewrites the file sorted, without the user's comments.

namespace {

// The file a link names, after every link on the way; nothing when there is none.
std::optional<QByteArray> realPath(const QByteArray& path)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.constData(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return QByteArray(resolved.get());
}

} // namespace

std::optional<QString> IniFile::read(const QString& section, const QString& key) const
{
    const auto read = readRegularFile(QFile::encodeName(filePath), MaxBytes);
    if (const auto* refusal = std::get_if<FileRefusal>(&read)) {
        // A file that is missing or cannot be read holds no value; one that is no
        // settings file at all is worth a word.
        if (refusal->kind == FileRefusal::Kind::SystemError) {
            readFailure.clear();
            return std::nullopt;
        }
        if (!readFailure.tell())
            return std::nullopt;
        throw Failure(u"Cannot open file \"%1\". %2"_s.arg(filePath, refusal->reason()));
    }
    readFailure.clear();
    return IniText::parse(std::get<FileContent>(read).bytes).value(section, key);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    const std::optional<QString> text = read(section, key);
    const std::optional<qint64> value = text ? parseIniInteger(*text) : std::nullopt;
    return value ? *value != 0 : defaultValue;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return read(section, key).value_or(defaultValue);
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const auto unableToWrite = [this](const QString& reason = {}) {
        const QString message = u"Unable to write to %1"_s.arg(filePath);
        return Failure(reason.isEmpty() ? message : message + u". "_s + reason);
    };

    const QByteArray path = QFile::encodeName(filePath);
    struct stat entry {};
    const bool exists = ::lstat(path.constData(), &entry) == 0;
    if (!exists && errno != ENOENT)
        throw unableToWrite();

    // A link is followed to the file it names, which is replaced where it lies.
    QByteArray target = path;
    std::optional<FileContent> old;
    if (exists) {
        const std::optional<QByteArray> real = realPath(path);
        if (!real)
            throw unableToWrite();
        target = *real;
        auto read = readRegularFile(target, MaxBytes);
        if (const auto* refusal = std::get_if<FileRefusal>(&read))
            throw unableToWrite(refusal->kind == FileRefusal::Kind::TooLarge ? refusal->reason() : QString());
        old = std::move(std::get<FileContent>(read));
    }

    IniText ini = IniText::parse(old ? old->bytes : QByteArray());
    if (!ini.setValue(section, key, value))
        return; // already says so: nothing to write, even where nothing may be written
    // The file itself may be well within the limit: it is the change that is refused.
    if (ini.bytes().size() > MaxBytes)
        throw unableToWrite(
            u"The change would make it larger than %1 KiB, the most it may hold"_s.arg(MaxBytes / 1024));
    // Never replace a file the user made read-only.
    if (old && ::access(target.constData(), W_OK) != 0)
        throw unableToWrite();
    // A per-user settings directory is made when the file is first written.
    if (!old)
        QDir().mkpath(QFileInfo(filePath).absolutePath());
    if (replaceFileContent(target, old ? &old->status : nullptr, ini.bytes()) != 0)
        throw unableToWrite();
}
