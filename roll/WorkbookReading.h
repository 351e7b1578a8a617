#pragma once

#include "roll/SheetTable.h"

#include <QByteArray>
#include <QString>

#include <functional>

// How a workbook's bytes become its sheets: `content` is the whole file, read within
// the list's size limit, `path` its name as the system's bytes, `kind` "xlsx", "xls"
// or "ods". The program's reader is the spreadsheet plugin; a test installs its own.
// Called from worker threads: a reader keeps no state between calls.
using WorkbookReader = std::function<WorkbookRead(const QByteArray& content, const QByteArray& path, const QString& kind)>;

// Thrown by a reader that cannot be had: the plugin is not installed or does not load.
struct SheetReaderMissing {
    QString reason; // as the plugin loader says it
};

// The reader every list read uses from then on: the spreadsheet plugin (readWorkbook)
// unless a test installs another before any list is read.
void installWorkbookReader(WorkbookReader reader);
WorkbookReader installedWorkbookReader();
