// Any bytes as an .ods's content.xml: reading never fails; a refused read hands over
// no sheets; what is read stays within the limits, however many rows or columns the
// bytes say are repeated, and no row ends in an empty cell.
#include "sheets/OdsXml.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SheetLimits limits;
    limits.cells = 4096;
    limits.xmlDepth = 24;
    QBuffer content;
    content.setData(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    content.open(QIODevice::ReadOnly);
    const WorkbookRead read = ods::readContent(&content, limits);
    require(read.problem == SheetProblem::None || read.sheets.empty());
    qint64 cells = 0;
    qint64 places = 0;
    for (const Sheet& sheet : read.sheets) {
        places += static_cast<qint64>(sheet.rows.size());
        for (const auto& row : sheet.rows) {
            places += static_cast<qint64>(row.size());
            for (const SheetCell& cell : row) {
                require(cell.text.size() <= 32'767);
                cells += cell.kind != SheetCell::Kind::Empty;
            }
            require(row.empty() || row.back().kind != SheetCell::Kind::Empty);
        }
    }
    require(cells <= limits.cells && places <= 2 * limits.cells + cells);
    return 0;
}
