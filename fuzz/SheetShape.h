#pragma once

#include "roll/SheetTable.h"

// What a sheet read from any bytes keeps, counted: the cells with a value, and every
// place (rows and cells, empty ones too); and whether it holds to the readers' rules:
// no text longer than a spreadsheet cell takes, no row ending in an empty cell.
struct SheetShape {
    qint64 cells = 0;
    qint64 places = 0;
    bool holds = true;

    void add(const Sheet& sheet)
    {
        places += static_cast<qint64>(sheet.rows.size());
        for (const auto& row : sheet.rows) {
            places += static_cast<qint64>(row.size());
            for (const SheetCell& cell : row) {
                holds = holds && cell.text.size() <= 32'767;
                cells += cell.kind != SheetCell::Kind::Empty;
            }
            holds = holds && (row.empty() || row.back().kind != SheetCell::Kind::Empty);
        }
    }
    // Within the limits: empty places get an allowance as large as the cells'.
    bool within(const SheetLimits& limits) const
    {
        return holds && cells <= limits.cells && places <= 2 * limits.cells + cells;
    }
};
