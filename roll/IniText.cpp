#include "roll/IniText.h"

#include "roll/TextDecoding.h"

#include <QStringDecoder>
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

// The key a line sets, as spelled: everything before "=", or the whole line when it
// has none (a key with an empty value, as the Windows reader takes it).
std::optional<QString> keyName(const QString& line)
{
    const qsizetype equals = line.indexOf(u'=');
    const QString key = (equals >= 0 ? line.first(equals) : line).trimmed();
    if (equals < 0 && key.isEmpty())
        return std::nullopt;
    return key;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a key's line is, or the line after its section's last non-empty line.
struct Location {
    qsizetype sectionEnd = -1; // -1: no such section
    qsizetype keyLine = -1;
};

template <typename Lines>
Location locate(const Lines& lines, const QString& section, const QString& key)
{
    Location found;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i].text;
        if (const auto name = sectionName(line)) {
            if (inSection)
                return found;
            inSection = found.sectionEnd < 0 && sameName(*name, section);
            if (inSection)
                found.sectionEnd = qsizetype(i) + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (!line.trimmed().isEmpty())
            found.sectionEnd = qsizetype(i) + 1;
        if (const auto name = keyName(line); name && sameName(*name, key))
            return {found.sectionEnd, qsizetype(i)};
    }
    return found;
}

// Code units of the file's encoding, read straight from its bytes.
struct Units {
    qsizetype width = 1;
    bool bigEndian = false;

    char16_t at(const QByteArray& bytes, qsizetype i) const
    {
        if (width == 1)
            return uchar(bytes[i]);
        const uchar first = uchar(bytes[i]), second = uchar(bytes[i + 1]);
        return bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
    }
};

Units unitsOf(const QByteArray& encoding)
{
    if (encoding.startsWith("UTF-16"))
        return {2, encoding == "UTF-16BE"};
    return {};
}

} // namespace

IniText IniText::parse(QByteArrayView bytes)
{
    IniText ini;
    const TextEncoding detected = decodeText(bytes).encoding;
    ini.content = bytes.toByteArray();
    ini.encoding = detected.name;
    ini.byteOrderMark = detected.byteOrderMark;
    const Units units = unitsOf(ini.encoding);
    const qsizetype markSize = detected.markSize;
    // An odd last byte of UTF-16, or a UTF-8 character cut off, stays behind every line.
    ini.textEnd = bytes.size() - detected.cutOffTail;
    ini.textEnd -= (ini.textEnd - markSize) % units.width;

    QStringDecoder decoder(ini.encoding.constData(),
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    const auto unit = [&](qsizetype i) { return units.at(ini.content, i); };
    bool foundBreak = false;
    for (qsizetype start = markSize; start < ini.textEnd;) {
        qsizetype end = start;
        while (end < ini.textEnd && unit(end) != u'\r' && unit(end) != u'\n')
            end += units.width;
        // CR LF, LF, CR, and the CR CR LF some editors leave, each end one line.
        qsizetype next = end;
        while (next < ini.textEnd && unit(next) == u'\r')
            next += units.width;
        if (next < ini.textEnd && unit(next) == u'\n')
            next += units.width;
        if (!foundBreak && next > end) {
            ini.lineBreak = ini.content.sliced(end, next - end);
            foundBreak = true;
        }
        ini.lines.push_back({start, end, next, decoder(QByteArrayView(ini.content).sliced(start, end - start))});
        start = next;
    }
    if (!foundBreak)
        ini.lineBreak = QStringEncoder(ini.encoding.constData())(u"\n");
    return ini;
}


std::optional<QString> IniText::value(const QString& section, const QString& key) const
{
    const Location found = locate(lines, section, key);
    if (found.keyLine < 0)
        return std::nullopt;
    const QString& line = lines[std::size_t(found.keyLine)].text;
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return QString();
    QString text = line.sliced(equals + 1).trimmed();
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
        text = text.sliced(1, text.size() - 2);
    return text;
}

bool IniText::setValue(const QString& section, const QString& key, const QString& value)
{
    if (this->value(section, key) == value)
        return false;

    const Location found = locate(lines, section, key);
    QStringEncoder encoder(encoding.constData());
    const auto encoded = [&encoder](const QString& text) { return QByteArray(encoder(text)); };
    qsizetype from = textEnd;
    qsizetype to = textEnd;
    QByteArray replacement;
    const auto endLastLine = [&](const Line& line) {
        if (line.next == line.end)
            replacement += lineBreak;
    };
    if (found.keyLine >= 0) {
        const Line& line = lines[std::size_t(found.keyLine)];
        from = line.start;
        to = line.end;
        replacement = encoded(*keyName(line.text) + u'=' + value);
    } else if (found.sectionEnd >= 0) {
        const Line& last = lines[std::size_t(found.sectionEnd - 1)];
        from = to = last.next;
        endLastLine(last);
        replacement += encoded(key + u'=' + value) + lineBreak;
    } else {
        if (!lines.empty()) {
            endLastLine(lines.back());
            if (!lines.back().text.trimmed().isEmpty())
                replacement += lineBreak;
        }
        replacement += encoded(u'[' + section + u']') + lineBreak + encoded(key + u'=' + value) + lineBreak;
    }

    IniText changed = parse(content.first(from) + replacement + content.sliced(to));
    // The bytes that made this file GB18030 rather than UTF-8 may all have been on the
    // replaced line; read as UTF-8, the rest would then mean something else. Such a
    // file keeps its meaning as UTF-8 with a byte-order mark, the one case where the
    // other lines' bytes change.
    // Decoded line by line as this file was read, so that a broken character never
    // takes the line break after it along.
    if (changed.encoding != encoding || changed.byteOrderMark != byteOrderMark) {
        QStringDecoder decoder(encoding.constData(), QStringConverter::Flag::Stateless);
        const auto utf8 = [&](qsizetype from, qsizetype to) {
            return QString(decoder(QByteArrayView(changed.content).sliced(from, to - from))).toUtf8();
        };
        QByteArray marked = "\xEF\xBB\xBF";
        for (const Line& line : changed.lines)
            marked += utf8(line.start, line.end) + changed.content.sliced(line.end, line.next - line.end);
        marked += utf8(changed.textEnd, changed.content.size());
        changed = parse(marked);
    }
    *this = std::move(changed);
    return true;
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
