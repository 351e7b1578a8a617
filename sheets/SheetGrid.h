#pragma once

#include "roll/SheetTable.h"

// What is left of a workbook's limits while its sheets are read: the cells with a
// value, and the empty rows and cells kept to place them, which a tiny file could
// otherwise ask for by the million (one cell at XFD1048576).
struct CellBudget {
    explicit CellBudget(const SheetLimits& limits) : cells(limits.cells), padding(limits.cells) {}
    qint64 cells;
    qint64 padding;
};

// Places cells by row and column, filling the gaps with empty ones within the budget.
class SheetGrid {
public:
    static constexpr qint64 maxRows = 1'048'576;
    static constexpr qint64 maxColumns = 16'384;

    SheetGrid(Sheet& sheet, CellBudget& budget) : sheet(sheet), budget(budget) {}

    // False once the cell passes the budget or the sheet's largest size.
    bool put(qint64 row, qint64 column, SheetCell cell);

private:
    Sheet& sheet;
    CellBudget& budget;
};

// Parses "C7" into zero-based row 6, column 2; false for anything else.
bool parseCellReference(QStringView reference, qint64& row, qint64& column);
