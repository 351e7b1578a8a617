#include "roll/RoundText.h"

#include <QStringDecoder>

#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr QByteArrayView VersionLine = "rollcall round 1\n";
constexpr QStringView ListLabel = u"list: ";

// A folder name may hold a line break; the list's line must stay one line.
QString oneLine(QString text)
{
    return text.replace(u'\r', u'\uFFFD').replace(u'\n', u'\uFFFD');
}

// Decimal digits as written: no sign, no leading zero, at least 1.
std::optional<int> parseOccurrence(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 10 || digits.front() == u'0')
        return std::nullopt;
    qint64 value = 0;
    for (const QChar digit : digits) {
        if (digit < u'0' || digit > u'9')
            return std::nullopt;
        value = value * 10 + (digit.unicode() - u'0');
    }
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

RoundTextError badLine(qsizetype number)
{
    return {u"第 %1 行不是“次数<Tab>名字”"_s.arg(number)};
}

} // namespace

QByteArray roundLines(std::span<const EntryKey> called)
{
    QByteArray lines;
    for (const EntryKey& entry : called) {
        lines += QByteArray::number(entry.occurrence);
        lines += '\t';
        lines += entry.name.toUtf8();
        lines += '\n';
    }
    return lines;
}

QByteArray roundText(const QString& listShown, const std::vector<EntryKey>& called)
{
    return VersionLine.toByteArray() + ListLabel.toUtf8() + oneLine(listShown).toUtf8() + '\n' + roundLines(called);
}

qsizetype wholeLines(QByteArrayView bytes)
{
    return bytes.lastIndexOf('\n') + 1;
}

std::variant<std::vector<EntryKey>, RoundTextError> parseRoundText(QByteArrayView bytes)
{
    if (!bytes.startsWith(VersionLine))
        return RoundTextError{u"第一行不是“rollcall round 1”"_s};
    const QByteArrayView kept = bytes.first(wholeLines(bytes));
    // A mark at the start of the second line is text, as it would be anywhere else.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    const QString text = utf8(kept.sliced(VersionLine.size()));
    if (utf8.hasError())
        return RoundTextError{u"它不是 UTF-8 文本"_s};

    const QStringView all(text);
    qsizetype end = all.indexOf(u'\n');
    // The header is written whole, by a replacement, never by an append.
    if (end < 0 && kept.size() < bytes.size())
        return RoundTextError{u"最后一行没有换行，记录不完整"_s};
    if (end < 0 || !all.first(end).startsWith(ListLabel) || all.first(end).contains(u'\r'))
        return RoundTextError{u"第二行不是“list: 名单的路径”"_s};

    std::vector<EntryKey> called;
    qsizetype number = 2;
    for (qsizetype start = end + 1; start < all.size(); start = end + 1) {
        ++number;
        end = all.indexOf(u'\n', start);
        const QStringView line = all.sliced(start, end - start);
        const qsizetype tab = line.indexOf(u'\t');
        const std::optional<int> occurrence = tab < 0 ? std::nullopt : parseOccurrence(line.first(tab));
        const QStringView name = line.sliced(tab + 1);
        if (!occurrence || name.contains(u'\r'))
            return badLine(number);
        called.push_back({name.toString(), *occurrence});
    }
    return called;
}
