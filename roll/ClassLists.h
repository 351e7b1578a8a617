#pragma once

#include "roll/NameListFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

// A teacher with several classes keeps one list file per class beside "名单.txt":
// "名单-三年二班.txt" or "名单_三年二班.txt" holds the class "三年二班". The school's
// spreadsheets are classes too: "名单-三年二班.xlsx" (.xls, .ods, .csv, in any case),
// and a workbook with several sheets that hold names is one class per sheet. What a
// spreadsheet program leaves beside the file it has open (".~lock.名单.xlsx#",
// "~$名单.xlsx") is no class.
struct ClassList {
    QString name;        // as the menu shows it
    QByteArray fileName; // in the list's directory
    QString sheet = {};  // of a workbook; empty: its first visible sheet that holds names

    bool operator==(const ClassList&) const = default;
};

namespace ClassLists {

// What is known of a folder's workbooks, by file name: their visible sheets that hold
// names, in the workbook's order. Reading them is SheetIndex's work, off the window's
// thread; a workbook not in it is offered as one class.
using KnownWorkbooks = std::map<QByteArray, QStringList>;

// The list in use first (NameListPath::inUseIn: "名单.txt" whether it is there or
// not, unless only a spreadsheet "名单" is), the other "名单" spreadsheets after it,
// then every class list file in the directory, by name, numbers in names compared as
// numbers; one name's files by kind (txt, xlsx, xls, ods, csv), a workbook's sheets in
// its order. A file name that is not UTF-8 (GBK, from an archive made on Chinese
// Windows) is shown decoded as GB18030.
//
// Names: "三年二班" alone; "三年二班 (xlsx)" when another kind of file holds the same
// class (a .txt keeps its plain name, so menus and settings made before spreadsheets
// stay as they were); "三年二班 · 一组" for a sheet of a workbook with several.
std::vector<ClassList> in(const QByteArray& directory, const KnownWorkbooks& known = {});

// The path a class is read from, beside the list in use.
NameListPath pathOf(const NameListPath& inUse, const ClassList& list);

// How the settings file remembers the class: its file name when that is UTF-8,
// otherwise "bytes:" and its exact bytes percent-encoded, which no text encoding
// of the settings file can garble.
QString setting(const ClassList& list);

// The sheet, kept under a key of its own ("ClassSheet="), so that an older rollcall,
// which knows no spreadsheet, finds none of its classes in "ClassList=" and falls back
// to "名单.txt". Empty for a file without sheets.
QString sheetSetting(const ClassList& list);

// The class list remembered settings stand for; nothing for any other text, so that
// a hand-edited setting can never point the program at another path. A sheet is kept
// for a workbook only. Its name is the plain one ("三年二班", "三年二班 · 一组"): which
// other files are beside it, and so whether the menu adds the kind, only `in` knows.
std::optional<ClassList> named(const QString& setting, const QString& sheetSetting = {});

} // namespace ClassLists
