// Any bytes as an .ods's content.xml: reading never fails; a refused read hands over
// no sheets; what is read stays within the limits, however many rows or columns the
// bytes say are repeated, and no row ends in an empty cell.
#include "fuzz/SheetShape.h"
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
    SheetShape shape;
    for (const Sheet& sheet : read.sheets)
        shape.add(sheet);
    require(shape.within(limits));
    return 0;
}
