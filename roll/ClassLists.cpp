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

std::optional<ClassList> ClassLists::named(const QString& fileName)
{
    if (fileName == NameListFileName)
        return ClassList{u"名单"_s, fileName.toUtf8()};
    const QString suffix = u".txt"_s;
    if (!fileName.endsWith(suffix) || !(fileName.startsWith(u"名单-"_s) || fileName.startsWith(u"名单_"_s)))
        return std::nullopt;
    const QString name = fileName.mid(3, fileName.size() - 3 - suffix.size());
    if (name.isEmpty() || name.contains(u'/') || name.contains(QChar::Null))
        return std::nullopt;
    return ClassList{name, fileName.toUtf8()};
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
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString fileName = utf8(QByteArrayView(entry->d_name));
        if (utf8.hasError() || fileName == NameListFileName)
            continue;
        if (auto list = ClassLists::named(fileName))
            found.push_back(*std::move(list));
    }
    std::sort(found.begin(), found.end(),
              [](const ClassList& a, const ClassList& b) { return naturalCompare(a.name, b.name) < 0; });
    found.insert(found.begin(), *named(NameListFileName));
    return found;
}
