#include "roll/ClassLists.h"

#include "roll/NameListFile.h"

#include <QStringDecoder>

#include <algorithm>
#include <dirent.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The run of digits, or of other characters, that starts at `from`.
QStringView runAt(QStringView text, qsizetype from)
{
    const bool digits = text[from].isDigit();
    qsizetype end = from;
    while (end < text.size() && text[end].isDigit() == digits)
        ++end;
    return text.sliced(from, end - from);
}

// Numbers compare as numbers, so that 班2 comes before 班10 (QCollator's numeric
// mode does nothing in the C locale); the rest as the locale orders it.
int naturalCompare(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringView left = runAt(a, i);
        const QStringView right = runAt(b, j);
        int order = 0;
        if (left[0].isDigit() && right[0].isDigit()) {
            const auto value = [](QStringView number) {
                qsizetype zeros = 0;
                while (zeros + 1 < number.size() && number[zeros] == u'0')
                    ++zeros;
                return number.sliced(zeros);
            };
            const QStringView x = value(left);
            const QStringView y = value(right);
            order = x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : x.compare(y);
        } else {
            order = QString::localeAwareCompare(left, right);
        }
        if (order != 0)
            return order;
        i += left.size();
        j += right.size();
    }
    return (a.size() - i > 0) - (b.size() - j > 0);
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
