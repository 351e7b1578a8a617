#pragma once

#include "roll/SheetTable.h"

#include <QByteArray>
#include <QString>

// Reads a workbook through the spreadsheet plugin, loading it on the first read (from
// any thread): a start with a text list never loads the zip and spreadsheet libraries.
// `kind` is the extension in lower case ("xlsx", "xls", "ods"). A plugin that is
// missing or does not load throws SheetReaderMissing, with the loader's words.
WorkbookRead readWorkbook(const QByteArray& content, const QByteArray& path, const QString& kind);

// Where the plugin is looked for: the installed directory when the program runs from
// its installed directory, else the build tree's plugins/ beside the program's own.
QString sheetPluginPath(const QString& programDirectory);
