#pragma once

#include <QByteArrayView>
#include <QString>

// What a list file holds, told by its extension (in any case): a spreadsheet, or,
// for any other name, text with one name a line, as lists have always been read.
// In this order a folder's list in use is chosen (NameListPath::inUseIn).
enum class ListKind { Text, Xlsx, Xls, Ods, Csv };

ListKind listKindOf(QByteArrayView fileName);

// "txt", "xlsx", "xls", "ods" or "csv": the extension the kind is known by, which the
// spreadsheet reader is told and the class menu shows.
QString extensionOf(ListKind kind);

// Read by the spreadsheet plugin, and holding sheets of their own.
inline bool isWorkbook(ListKind kind)
{
    return kind == ListKind::Xlsx || kind == ListKind::Xls || kind == ListKind::Ods;
}
