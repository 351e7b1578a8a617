#include "IniFile.h"

#include "Failure.h"
#include "NameListDecoding.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QRegularExpression>
#include <QStringEncoder>

// The format is read and written here rather than through QSettings: QSettings keeps
// a process-wide cache that misses a hand edit of the same size within its timestamp
// resolution, and rewrites the file sorted, without the user's comments.

namespace {

struct Content {
    QStringList lines;
    QString lineBreak = QStringLiteral("\n");
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    bool byteOrderMark = false;
};

Content parse(const QByteArray& bytes)
{
    Content content;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        content.encoding = bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        content.byteOrderMark = true;
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        content.byteOrderMark = true;
    }
    const QString text = decodeNameListBytes(bytes);
    const qsizetype firstBreak = text.indexOf(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (firstBreak >= 0)
        content.lineBreak = text.mid(firstBreak, 2) == u"\r\n" ? QStringLiteral("\r\n") : text.mid(firstBreak, 1);
    content.lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (!content.lines.isEmpty() && content.lines.last().isEmpty())
        content.lines.removeLast();
    return content;
}

std::optional<QString> sectionName(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return trimmed.sliced(1, close - 1).trimmed();
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a key's line is, or where the section's lines end; the first section and the
// first key of a name count, as with every reader of this format.
struct Location {
    qsizetype sectionEnd = -1; // -1: no such section
    qsizetype keyLine = -1;
};

Location locate(const QStringList& lines, const QString& section, const QString& key)
{
    Location found;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i])) {
            if (inSection)
                return found;
            inSection = found.sectionEnd < 0 && sameName(*name, section);
            if (inSection)
                found.sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (!lines[i].trimmed().isEmpty())
            found.sectionEnd = i + 1;
        const qsizetype equals = lines[i].indexOf(u'=');
        if (equals >= 0 && sameName(lines[i].first(equals).trimmed(), key))
            return {found.sectionEnd, i};
    }
    return found;
}

QString valueOf(const QString& line)
{
    QString value = line.sliced(line.indexOf(u'=') + 1).trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value;
}

std::optional<QByteArray> readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

std::optional<qint64> parseIniInteger(const QString& text)
{
    bool ok = false;
    qint64 value = 0;
    if (text.size() >= 3 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        value = qint64(text.sliced(2).toUInt(&ok, 16));
    else
        value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    const std::optional<QByteArray> bytes = readBytes(filePath);
    if (!bytes)
        return defaultValue;
    const QStringList lines = parse(*bytes).lines;
    const Location found = locate(lines, section, key);
    if (found.keyLine < 0)
        return defaultValue;
    const std::optional<qint64> value = parseIniInteger(valueOf(lines[found.keyLine]));
    return value ? *value != 0 : defaultValue;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const auto unableToWrite = [this] { return Failure(QStringLiteral("Unable to write to %1").arg(filePath)); };

    Content content;
    const QFileInfo existing(filePath);
    if (existing.exists() || existing.isSymLink()) {
        // Never replace what could not be read, nor a file the user made read-only.
        const std::optional<QByteArray> bytes = readBytes(filePath);
        if (!bytes || !existing.isWritable())
            throw unableToWrite();
        content = parse(*bytes);
    }

    QStringList& lines = content.lines;
    const Location found = locate(lines, section, key);
    if (found.keyLine >= 0) {
        const QString& line = lines[found.keyLine];
        lines[found.keyLine] = line.first(line.indexOf(u'=')).trimmed() + u'=' + value;
    } else if (found.sectionEnd >= 0) {
        lines.insert(found.sectionEnd, key + u'=' + value);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << u'[' + section + u']' << key + u'=' + value;
    }

    QStringEncoder encoder(content.encoding,
                           content.byteOrderMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    const QByteArray bytes = encoder(lines.join(content.lineBreak) + content.lineBreak);

    // Written beside the old file and renamed over it: a crash leaves the old or the new.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw unableToWrite();
}
