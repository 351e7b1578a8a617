// Any bytes at all as a CSV list: the read never fails but past its bound, keeps
// within that bound, and every name the name column takes is one trimmed line.
#include "roll/CsvSheet.h"
#include "roll/NameColumn.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SheetLimits limits;
    limits.cells = 4096;
    const WorkbookRead read = readCsvSheet(QByteArrayView(data, qsizetype(size)), limits);
    if (read.problem != SheetProblem::None) {
        if (read.problem != SheetProblem::TooLarge || !read.sheets.empty())
            std::abort();
        return 0;
    }
    if (read.sheets.size() != 1)
        std::abort();
    qint64 kept = 0;
    for (const auto& row : read.sheets[0].rows) {
        kept += qint64(row.size()) + 1;
        if (!row.empty() && row.back().kind == SheetCell::Kind::Empty)
            std::abort();
    }
    if (kept > limits.cells)
        std::abort();
    for (const QString& name : namesInSheet(read.sheets[0])) {
        if (name.isEmpty() || name != name.trimmed() || name.contains(u'\n') || name.contains(u'\r'))
            std::abort();
    }
    return 0;
}
