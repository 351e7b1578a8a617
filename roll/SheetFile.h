#pragma once

#include "roll/NameList.h"
#include "roll/NameListFile.h"
#include "roll/SheetTable.h"
#include "roll/WorkbookReading.h"

#include <QStringList>

#include <vector>

// A spreadsheet list file (.csv, .xlsx, .xls, .ods) read as sheets, with the checks of
// any list file first (a regular file, opened without waiting, at most 64 MiB, "Text
// exceeds memo capacity" past that). A file the reader refuses, a missing reader and a
// sheet no longer there each throw Failure with a message in Chinese naming the file.
std::vector<Sheet> readSheetFile(const NameListPath& path, const WorkbookReader& reader);

// The visible sheets that hold names, in the workbook's order.
QStringList sheetsWithNames(const std::vector<Sheet>& sheets);

// The names of the sheet the path names; with no sheet named, of the first visible
// sheet that holds names (none: no names).
NameList namesOfSheetFile(const NameListPath& path, const WorkbookReader& reader);
