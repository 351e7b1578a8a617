#include "roll/ClassLists.h"

#include "roll/ListKind.h"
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

// A class file's name and kind, by the name's exact bytes.
struct ClassFile {
    QString name; // "名单" for the list, the class otherwise
    ListKind kind;
};

std::optional<ClassFile> classFileOf(const QByteArray& fileName)
{
    if (fileName.contains('/') || fileName.contains('\0'))
        return std::nullopt;
    const ListKind kind = listKindOf(fileName);
    const QString shown = decodedFileName(fileName);
    const QString suffix = u"."_s + extensionOf(kind);
    // A text list is a ".txt" in lower case, as it has always been.
    if (!shown.endsWith(suffix, kind == ListKind::Text ? Qt::CaseSensitive : Qt::CaseInsensitive))
        return std::nullopt;
    const QString stem = shown.chopped(suffix.size());
    if (stem == u"名单"_s)
        return ClassFile{stem, kind};
    if (!(stem.startsWith(u"名单-"_s) || stem.startsWith(u"名单_"_s)) || stem.size() == 3)
        return std::nullopt;
    return ClassFile{stem.mid(3), kind};
}

QString withSheet(const QString& name, const QString& sheet)
{
    return sheet.isEmpty() ? name : u"%1 · %2"_s.arg(name, sheet);
}

struct Found {
    ClassFile file;
    QByteArray fileName;
};

} // namespace

QString ClassLists::setting(const ClassList& list)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(list.fileName);
    if (!utf8.hasError())
        return text;
    return BytesMark.toString() + QString::fromLatin1(list.fileName.toPercentEncoding());
}

QString ClassLists::sheetSetting(const ClassList& list)
{
    return list.sheet;
}

std::optional<ClassList> ClassLists::named(const QString& setting, const QString& sheetSetting)
{
    const QByteArray fileName = setting.startsWith(BytesMark)
                                    ? QByteArray::fromPercentEncoding(setting.sliced(BytesMark.size()).toLatin1())
                                    : setting.toUtf8();
    const auto file = classFileOf(fileName);
    if (!file)
        return std::nullopt;
    const QString sheet = isWorkbook(file->kind) ? sheetSetting : QString();
    return ClassList{withSheet(file->name, sheet), fileName, sheet};
}

NameListPath ClassLists::pathOf(const NameListPath& inUse, const ClassList& list)
{
    return inUse.withFileName(list.fileName).withSheet(list.sheet);
}

std::vector<ClassList> ClassLists::in(const QByteArray& directory, const KnownWorkbooks& known)
{
    std::vector<Found> found;
    const auto close = [](DIR* opened) { ::closedir(opened); };
    const std::unique_ptr<DIR, decltype(close)> entries(::opendir(directory.constData()), close);
    while (entries) {
        const dirent* entry = ::readdir(entries.get());
        if (!entry)
            break;
        const QByteArray fileName(entry->d_name);
        if (fileName == NameListFileName.toUtf8())
            continue;
        if (auto file = classFileOf(fileName))
            found.push_back({*std::move(file), fileName});
    }
    const QByteArray inUse = NameListPath::inUseIn(directory).fileDisplay().toUtf8();
    if (inUse == NameListFileName.toUtf8())
        found.push_back({{u"名单"_s, ListKind::Text}, inUse});
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        const bool aList = a.file.name == u"名单"_s && a.fileName.startsWith("名单.");
        const bool bList = b.file.name == u"名单"_s && b.fileName.startsWith("名单.");
        if (aList != bList)
            return aList;
        if (const int order = naturalCompare(a.file.name, b.file.name))
            return order < 0;
        if (a.file.kind != b.file.kind)
            return a.file.kind < b.file.kind;
        return a.fileName < b.fileName;
    });

    std::vector<ClassList> classes;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Found& file = found[i];
        const auto sameName = [&](std::size_t j) {
            return j < found.size() && j != i && found[j].file.name == file.file.name &&
                   found[j].fileName.startsWith("名单.") == file.fileName.startsWith("名单.");
        };
        const bool shared = sameName(i - 1) || sameName(i + 1);
        const QString name = shared && file.file.kind != ListKind::Text
                                 ? u"%1 (%2)"_s.arg(file.file.name, extensionOf(file.file.kind))
                                 : file.file.name;
        const auto sheets = known.find(file.fileName);
        if (isWorkbook(file.file.kind) && sheets != known.end() && sheets->second.size() > 1) {
            for (const QString& sheet : sheets->second)
                classes.push_back({withSheet(name, sheet), file.fileName, sheet});
        } else {
            classes.push_back({name, file.fileName, {}});
        }
    }
    return classes;
}
