#include "IniFile.h"

#include "Failure.h"
#include "IniText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Read and written here rather than through QSettings: QSettings keeps a process-wide
// cache that misses a hand edit of the same size within its timestamp resolution,
// and rewrites the file sorted, without the user's comments.

namespace {

std::optional<QByteArray> readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    const std::optional<QByteArray> bytes = readBytes(filePath);
    if (!bytes)
        return defaultValue;
    const std::optional<QString> text = IniText::parse(*bytes).value(section, key);
    const std::optional<qint64> value = text ? parseIniInteger(*text) : std::nullopt;
    return value ? *value != 0 : defaultValue;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const auto unableToWrite = [this] { return Failure(QStringLiteral("Unable to write to %1").arg(filePath)); };

    IniText ini;
    const QFileInfo existing(filePath);
    if (existing.exists() || existing.isSymLink()) {
        // Never replace what could not be read, nor a file the user made read-only.
        const std::optional<QByteArray> bytes = readBytes(filePath);
        if (!bytes || !existing.isWritable())
            throw unableToWrite();
        ini = IniText::parse(*bytes);
    }
    ini.setValue(section, key, value);
    const QByteArray bytes = ini.bytes();

    // A per-user settings directory is made when the file is first written.
    QDir().mkpath(existing.absolutePath());
    // Written beside the old file and renamed over it: a crash leaves the old or the new.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw unableToWrite();
}
