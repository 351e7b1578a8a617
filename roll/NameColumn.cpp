/*
 * Picks the names out of a sheet in three steps: find where the data starts, find where a footer
 * ends it, then collect the filled cells of one column in between. A recognised header settles
 * both the column and the first row; otherwise title rows are skipped and the column is chosen by
 * weighing text against number-like cells. The helpers share the notion of a filled cell, so blank
 * cells neither sway the choice nor become names.
 */
#include "roll/NameColumn.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int HeaderRows = 10;

const QStringView Headers[] = {u"姓名", u"名字", u"学生姓名", u"学生", u"name"};
const QStringView FooterWords[] = {u"合计", u"总计", u"小计", u"班主任", u"备注"};

// Rows may differ in length, so a column past the end of a short row gives null; the row itself
// must exist.
const SheetCell* cellAt(const Sheet& sheet, std::size_t row, std::size_t column)
{
    const auto& cells = sheet.rows[row];
    return column < cells.size() ? &cells[column] : nullptr;
}

QString cleaned(const QString& text)
{
    QString one = text;
    // The pair goes first, so that CR LF becomes one space rather than two.
    one.replace(u"\r\n"_s, u" "_s).replace(u'\r', u' ').replace(u'\n', u' ');
    return one.trimmed();
}

bool filled(const SheetCell& cell)
{
    return cell.kind != SheetCell::Kind::Empty && !cleaned(cell.text).isEmpty();
}

bool isHeader(const SheetCell& cell)
{
    if (cell.kind != SheetCell::Kind::Text)
        return false;
    QString word;
    for (const QChar c : cell.text) {
        if (!c.isSpace())
            word += c;
    }
    word = word.toCaseFolded();
    for (const QStringView header : Headers) {
        if (word == header)
            return true;
    }
    return false;
}

bool isFooterRow(const std::vector<SheetCell>& row)
{
    for (const SheetCell& cell : row) {
        if (!filled(cell))
            continue;
        const QString text = cleaned(cell.text);
        for (const QStringView word : FooterWords) {
            if (text.startsWith(word))
                return true;
        }
        return false;
    }
    return false;
}

// Callers pass filled cells only, as an Empty one would count as numeric here. Text needs at least
// one digit: "2024-01" is numeric, "--" and "A12" are not.
bool looksNumeric(const SheetCell& cell)
{
    if (cell.kind != SheetCell::Kind::Text)
        return true;
    bool digit = false;
    for (const QChar c : cell.text) {
        if (c.isDigit())
            digit = true;
        else if (!c.isSpace() && c != u'-' && c != u'.' && c != u'/' && c != u':')
            return false;
    }
    return digit;
}

qsizetype filledCount(const std::vector<SheetCell>& row)
{
    qsizetype count = 0;
    for (const SheetCell& cell : row)
        count += filled(cell);
    return count;
}

struct NameCells {
    std::size_t column;
    std::size_t firstRow;
};

std::optional<NameCells> headedColumn(const Sheet& sheet)
{
    // Rows are searched from the top and each from the left, so the topmost header wins, then the
    // leftmost.
    for (std::size_t row = 0; row < sheet.rows.size() && row < HeaderRows; ++row) {
        for (std::size_t column = 0; column < sheet.rows[row].size(); ++column) {
            if (isHeader(sheet.rows[row][column]))
                return NameCells{column, row + 1};
        }
    }
    return std::nullopt;
}

// Leading rows with at most one filled cell, when a later row has more.
std::size_t firstRowBelowTitles(const Sheet& sheet)
{
    std::size_t first = 0;
    while (first < sheet.rows.size() && filledCount(sheet.rows[first]) <= 1)
        ++first;
    // With 1, 1 and 3 filled cells in the first rows, the data starts at row 2.
    return first == sheet.rows.size() ? 0 : first; // one column all the way down: no title
}

std::optional<std::size_t> textColumn(const Sheet& sheet, std::size_t first, std::size_t end)
{
    std::size_t columns = 0;
    for (std::size_t row = first; row < end; ++row)
        columns = std::max(columns, sheet.rows[row].size());
    for (std::size_t column = 0; column < columns; ++column) {
        qsizetype text = 0;
        qsizetype numeric = 0;
        for (std::size_t row = first; row < end; ++row) {
            const SheetCell* cell = cellAt(sheet, row, column);
            if (cell && filled(*cell))
                ++(looksNumeric(*cell) ? numeric : text);
        }
        // A tie does not qualify, and neither does an empty column: 3 text cells against 3 numeric
        // ones moves on to the next column.
        if (text > numeric)
            return column;
    }
    return std::nullopt;
}

std::size_t footerRow(const Sheet& sheet, std::size_t from)
{
    std::size_t row = from;
    while (row < sheet.rows.size() && !isFooterRow(sheet.rows[row]))
        ++row;
    return row;
}

} // namespace

QStringList namesInSheet(const Sheet& sheet)
{
    std::optional<NameCells> names = headedColumn(sheet);
    const std::size_t first = names ? names->firstRow : firstRowBelowTitles(sheet);
    // The search starts below the header or titles, so a footer word up there does not end the
    // list before it begins. Without a footer, end is the number of rows.
    const std::size_t end = footerRow(sheet, first);
    if (!names) {
        if (const auto column = textColumn(sheet, first, end))
            names = NameCells{*column, first};
        else
            return {};
    }
    QStringList found;
    for (std::size_t row = names->firstRow; row < end; ++row) {
        const SheetCell* cell = cellAt(sheet, row, names->column);
        if (cell && filled(*cell))
            found << cleaned(cell->text);
    }
    return found;
}

NameList nameListOf(const Sheet& sheet)
{
    // Each name has lost its own line breaks, so one cell stays one line of the list.
    return NameList(namesInSheet(sheet).join(u'\n'));
}
