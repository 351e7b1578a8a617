// Any bytes as an .xlsx's shared strings and as a worksheet: reading never fails;
// whatever is read stays within the limits (cells, strings, each text's length), and
// a cell placed is never empty.
#include "fuzz/SheetShape.h"
#include "sheets/XlsxXml.h"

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
    limits.strings = 512;
    limits.xmlDepth = 16;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    QBuffer strings;
    strings.setData(bytes);
    strings.open(QIODevice::ReadOnly);
    std::vector<QString> shared;
    QString detail;
    xlsx::readSharedStrings(&strings, limits, shared, detail);
    require(static_cast<qint64>(shared.size()) <= limits.strings);
    if (shared.empty())
        shared.emplace_back(QStringLiteral("x"));

    QBuffer worksheet;
    worksheet.setData(bytes);
    worksheet.open(QIODevice::ReadOnly);
    CellBudget budget(limits);
    Sheet sheet;
    xlsx::readWorksheet(&worksheet, limits, shared, budget, sheet, detail);
    SheetShape shape;
    shape.add(sheet);
    require(shape.within(limits));
    return 0;
}
