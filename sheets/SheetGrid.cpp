#include "sheets/SheetGrid.h"

bool SheetGrid::put(qint64 row, qint64 column, SheetCell cell)
{
    if (row < 0 || column < 0 || row >= maxRows || column >= maxColumns || budget.cells <= 0)
        return false;
    const auto rows = static_cast<qint64>(sheet.rows.size());
    if (row >= rows) {
        if ((budget.padding -= row + 1 - rows) < 0)
            return false;
        sheet.rows.resize(static_cast<std::size_t>(row + 1));
    }
    auto& cells = sheet.rows[static_cast<std::size_t>(row)];
    const auto columns = static_cast<qint64>(cells.size());
    if (column >= columns) {
        if ((budget.padding -= column + 1 - columns) < 0)
            return false;
        cells.resize(static_cast<std::size_t>(column + 1));
    }
    --budget.cells;
    cells[static_cast<std::size_t>(column)] = std::move(cell);
    return true;
}

bool parseCellReference(QStringView reference, qint64& row, qint64& column)
{
    qsizetype at = 0;
    qint64 letters = 0;
    for (; at < reference.size() && reference[at] >= u'A' && reference[at] <= u'Z'; ++at) {
        letters = letters * 26 + (reference[at].unicode() - u'A' + 1);
        if (letters > SheetGrid::maxColumns)
            return false;
    }
    if (letters == 0 || at == reference.size())
        return false;
    qint64 number = 0;
    for (; at < reference.size(); ++at) {
        if (reference[at] < u'0' || reference[at] > u'9')
            return false;
        number = number * 10 + (reference[at].unicode() - u'0');
        if (number > SheetGrid::maxRows)
            return false;
    }
    if (number == 0)
        return false;
    row = number - 1;
    column = letters - 1;
    return true;
}
