#pragma once

#include "roll/SheetTable.h"

#include <QByteArray>

// One reader for each kind of workbook; each takes the whole file.
WorkbookRead readXlsx(const QByteArray& content, const SheetLimits& limits);
WorkbookRead readOds(const QByteArray& content, const SheetLimits& limits);
WorkbookRead readXls(const QByteArray& content, const SheetLimits& limits);

// A workbook not read, with why.
WorkbookRead refusal(SheetProblem problem, const QString& detail);
