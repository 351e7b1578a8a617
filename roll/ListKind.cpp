/*
 * Maps a list file's name to its kind and each kind to its extension, with extensionOf as the one
 * place the spellings are kept.
 */
#include "roll/ListKind.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

constexpr std::array Spreadsheets{ListKind::Xlsx, ListKind::Xls, ListKind::Ods, ListKind::Csv};

} // namespace

ListKind listKindOf(QByteArrayView fileName)
{
    for (const ListKind kind : Spreadsheets) {
        const QByteArray extension = '.' + extensionOf(kind).toLatin1();
        // The strict comparison needs something before the extension: "a.XLS" is Xls, while a file
        // named just ".xls" falls through to Text.
        if (fileName.size() > extension.size() &&
            fileName.last(extension.size()).compare(extension, Qt::CaseInsensitive) == 0)
            return kind;
    }
    return ListKind::Text;
}

QString extensionOf(ListKind kind)
{
    switch (kind) {
    case ListKind::Text:
        return u"txt"_s;
    case ListKind::Xlsx:
        return u"xlsx"_s;
    case ListKind::Xls:
        return u"xls"_s;
    case ListKind::Ods:
        return u"ods"_s;
    case ListKind::Csv:
        return u"csv"_s;
    }
    return {};
}
