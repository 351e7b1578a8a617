#pragma once

#include "roll/SheetTable.h"
#include "sheets/SheetGrid.h"

#include <QHash>
#include <QIODevice>

#include <vector>

// The XML parts of an .xlsx, each read from a device: a zip member as it inflates, or
// bytes handed over directly. Each returns SheetProblem::None or why it stopped, with
// the detail in `detail`.
namespace xlsx {

struct SheetEntry {
    QString name;
    QString relationId;
    bool hidden = false; // state="hidden" or "veryHidden"
};

struct Relationship {
    QString type;   // the type's last path segment: "worksheet", "sharedStrings", …
    QString target; // as written, relative to the part that names it
};

SheetProblem readWorkbook(QIODevice* device, const SheetLimits& limits, std::vector<SheetEntry>& sheets,
                          QString& detail);
SheetProblem readRelationships(QIODevice* device, const SheetLimits& limits,
                               QHash<QString, Relationship>& relationships, QString& detail);
SheetProblem readSharedStrings(QIODevice* device, const SheetLimits& limits, std::vector<QString>& strings,
                               QString& detail);
SheetProblem readWorksheet(QIODevice* device, const SheetLimits& limits, const std::vector<QString>& strings,
                           CellBudget& budget, Sheet& sheet, QString& detail);

} // namespace xlsx
