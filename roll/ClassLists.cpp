#include "roll/ClassLists.h"

#include "roll/NameListFile.h"

#include <QStringDecoder>

#include <algorithm>
#include <dirent.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A Chinese numeral: a digit (〇 or 零 to 九, and 两 for two), or a unit (十 to 亿).
struct Numeral {
    int digit = -1;
    quint64 unit = 0;
};

std::optional<Numeral> numeralOf(QChar c)
{
    switch (c.unicode()) {
    case u'〇':
    case u'零':
        return Numeral{0};
    case u'一':
        return Numeral{1};
    case u'二':
    case u'两':
        return Numeral{2};
    case u'三':
        return Numeral{3};
    case u'四':
        return Numeral{4};
    case u'五':
        return Numeral{5};
    case u'六':
        return Numeral{6};
    case u'七':
        return Numeral{7};
    case u'八':
        return Numeral{8};
    case u'九':
        return Numeral{9};
    case u'十':
        return Numeral{-1, 10};
    case u'百':
        return Numeral{-1, 100};
    case u'千':
        return Numeral{-1, 1000};
    case u'万':
        return Numeral{-1, 10'000};
    case u'亿':
        return Numeral{-1, 100'000'000};
    default:
        return std::nullopt;
    }
}

enum class RunKind { Digits, ChineseNumeral, Text };

RunKind kindOf(QChar c)
{
    if (c.isDigit())
        return RunKind::Digits;
    return numeralOf(c) ? RunKind::ChineseNumeral : RunKind::Text;
}

// The run of digits, of Chinese numerals, or of other characters that starts at `from`.
QStringView runAt(QStringView text, qsizetype from)
{
    const RunKind kind = kindOf(text[from]);
    qsizetype end = from;
    while (end < text.size() && kindOf(text[end]) == kind)
        ++end;
    return text.sliced(from, end - from);
}

// Far beyond any class's number; a longer numeral stops growing there.
constexpr quint64 Largest = 1'000'000'000'000'000'000ULL;

quint64 saturated(quint64 value, quint64 factor)
{
    return factor != 0 && value > Largest / factor ? Largest : std::min(Largest, value * factor);
}

// 十一 is 11, 二十 20, 一百零五 105, 三万 30000; as spoken, 一百五 is 150 and 两万五 25000.
quint64 valueOfNumeral(QStringView numeral)
{
    quint64 total = 0;   // up to the last 亿
    quint64 myriads = 0; // up to the last 万, below 亿
    quint64 section = 0; // below 万
    std::optional<quint64> digit;
    quint64 lastUnit = 0;
    bool zeroSinceUnit = false;
    for (const QChar c : numeral) {
        const Numeral n = *numeralOf(c);
        if (n.digit >= 0) {
            zeroSinceUnit = zeroSinceUnit || n.digit == 0;
            digit = quint64(n.digit);
            continue;
        }
        // A unit with no digit before it counts once: 十 is 10, 万 10000.
        if (n.unit < 10'000) {
            section = std::min(Largest, section + saturated(digit.value_or(1), n.unit));
        } else {
            const bool first = total == 0 && myriads == 0 && section == 0 && !digit;
            const quint64 below = first ? 1 : std::min(Largest, section + digit.value_or(0));
            if (n.unit == 10'000) {
                myriads = std::min(Largest, myriads + saturated(below, n.unit));
            } else {
                total = saturated(std::min(Largest, total + myriads + below), n.unit);
                myriads = 0;
            }
            section = 0;
        }
        digit.reset();
        lastUnit = n.unit;
        zeroSinceUnit = false;
    }
    quint64 last = digit.value_or(0);
    if (digit && !zeroSinceUnit && lastUnit >= 100)
        last *= lastUnit / 10;
    return std::min(Largest, total + myriads + section + last);
}

// A run of numbers as plain decimal digits without leading zeros, so that numbers
// written either way compare by value. Chinese numerals without units are read
// digit by digit, as years are written (二〇二四).
QString valueOfNumber(QStringView run)
{
    QString digits;
    const bool withUnits = std::any_of(run.begin(), run.end(), [](QChar c) { return numeralOf(c)->unit != 0; });
    if (kindOf(run[0]) == RunKind::ChineseNumeral && withUnits) {
        digits = QString::number(valueOfNumeral(run));
    } else {
        for (const QChar c : run) {
            const int value = kindOf(c) == RunKind::Digits ? c.digitValue() : numeralOf(c)->digit;
            digits += QChar(char16_t(u'0' + value));
        }
    }
    qsizetype zeros = 0;
    while (zeros + 1 < digits.size() && digits[zeros] == u'0')
        ++zeros;
    return digits.sliced(zeros);
}

// Numbers compare as numbers, so that 班2 comes before 班10 and 二班 before 十班
// (QCollator's numeric mode does nothing in the C locale and knows no Chinese
// numerals); the rest as the locale orders it. Names equal by that, as 3班 and 三班,
// keep a fixed order by their characters.
int naturalCompare(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringView left = runAt(a, i);
        const QStringView right = runAt(b, j);
        int order = 0;
        if (kindOf(left[0]) != RunKind::Text && kindOf(right[0]) != RunKind::Text) {
            const QString x = valueOfNumber(left);
            const QString y = valueOfNumber(right);
            order = x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : x.compare(y);
        } else {
            order = QString::localeAwareCompare(left, right);
        }
        if (order != 0)
            return order;
        i += left.size();
        j += right.size();
    }
    if (const int order = (a.size() - i > 0) - (b.size() - j > 0))
        return order;
    return a.compare(b);
}

} // namespace

namespace {

constexpr QStringView BytesMark = u"bytes:";

// The class a file name stands for, by the name's exact bytes.
std::optional<ClassList> fromFileName(const QByteArray& fileName)
{
    if (fileName == NameListFileName.toUtf8())
        return ClassList{u"名单"_s, fileName};
    if (fileName.contains('/') || fileName.contains('\0'))
        return std::nullopt;
    const QString shown = decodedFileName(fileName);
    const QString suffix = u".txt"_s;
    if (!shown.endsWith(suffix) || !(shown.startsWith(u"名单-"_s) || shown.startsWith(u"名单_"_s)))
        return std::nullopt;
    const QString name = shown.mid(3, shown.size() - 3 - suffix.size());
    if (name.isEmpty())
        return std::nullopt;
    return ClassList{name, fileName};
}

} // namespace

QString ClassLists::setting(const ClassList& list)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(list.fileName);
    if (!utf8.hasError())
        return text;
    return BytesMark.toString() + QString::fromLatin1(list.fileName.toPercentEncoding());
}

std::optional<ClassList> ClassLists::named(const QString& setting)
{
    if (setting.startsWith(BytesMark))
        return fromFileName(QByteArray::fromPercentEncoding(setting.sliced(BytesMark.size()).toLatin1()));
    return fromFileName(setting.toUtf8());
}

std::vector<ClassList> ClassLists::in(const QByteArray& directory)
{
    std::vector<ClassList> found;
    const auto close = [](DIR* opened) { ::closedir(opened); };
    const std::unique_ptr<DIR, decltype(close)> entries(::opendir(directory.constData()), close);
    while (entries) {
        const dirent* entry = ::readdir(entries.get());
        if (!entry)
            break;
        const QByteArray fileName(entry->d_name);
        if (fileName == NameListFileName.toUtf8())
            continue;
        if (auto list = fromFileName(fileName))
            found.push_back(*std::move(list));
    }
    std::sort(found.begin(), found.end(),
              [](const ClassList& a, const ClassList& b) { return naturalCompare(a.name, b.name) < 0; });
    found.insert(found.begin(), *fromFileName(NameListFileName.toUtf8()));
    return found;
}
