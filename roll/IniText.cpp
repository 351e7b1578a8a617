#include "IniText.h"

#include "NameListDecoding.h"
#include "TextLines.h"

#include <QStringEncoder>

namespace {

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

// Where a key's line is, or where its section's last non-empty line ends.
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

} // namespace

IniText IniText::parse(QByteArrayView bytes)
{
    IniText ini;
    const DecodedText decoded = decodeText(bytes);
    const QString& text = decoded.text;
    ini.encoding = decoded.encoding;
    ini.byteOrderMark = decoded.byteOrderMark;
    bool firstBreak = true;
    forEachLine(text, [&](qsizetype start, qsizetype length) {
        ini.lines << text.sliced(start, length);
        const qsizetype end = start + length;
        if (firstBreak && end < text.size()) {
            ini.lineBreak = text.mid(end, 2) == u"\r\n" ? QStringLiteral("\r\n") : text.sliced(end, 1);
            firstBreak = false;
        }
    });
    return ini;
}

QByteArray IniText::bytes() const
{
    const QString text = lines.join(lineBreak) + lineBreak;
    const auto encode = [&text](const char* name, bool mark) {
        QStringEncoder encoder(name, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder(text));
    };
    QByteArray bytes = encode(encoding.constData(), byteOrderMark);
    // GB18030 is recognised by not being valid UTF-8. When the bytes that made it
    // invalid were undecodable and are gone, the rewritten file would be read as UTF-8
    // and mean something else: write it as marked UTF-8, which reads back the same.
    if (!byteOrderMark && decodeText(bytes).encoding != encoding)
        bytes = encode("UTF-8", true);
    return bytes;
}

std::optional<QString> IniText::value(const QString& section, const QString& key) const
{
    const Location found = locate(lines, section, key);
    if (found.keyLine < 0)
        return std::nullopt;
    const QString& line = lines[found.keyLine];
    QString text = line.sliced(line.indexOf(u'=') + 1).trimmed();
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
        text = text.sliced(1, text.size() - 2);
    return text;
}

void IniText::setValue(const QString& section, const QString& key, const QString& value)
{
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
}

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
