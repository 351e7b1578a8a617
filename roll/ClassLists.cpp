#include "roll/ClassLists.h"

#include "roll/NameListFile.h"

#include <QStringDecoder>

#include <algorithm>
#include <dirent.h>
#include <memory>

using namespace Qt::StringLiterals;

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
    std::sort(found.begin(), found.end(), [](const ClassList& a, const ClassList& b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    found.insert(found.begin(), *named(NameListFileName));
    return found;
}
