#include "roll/SheetFile.h"

#include "roll/CsvSheet.h"
#include "roll/Failure.h"
#include "roll/ListKind.h"
#include "roll/NameColumn.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The library's or system's own words, when the reader gave any.
QString withDetail(const QString& message, const QString& detail)
{
    return detail.isEmpty() ? message : message + u"（%1）"_s.arg(detail);
}

[[noreturn]] void refuse(const NameListPath& path, ListKind kind, const WorkbookRead& read)
{
    const QString file = path.fileDisplay();
    switch (read.problem) {
    case SheetProblem::Encrypted:
        throw Failure(u"“%1”设有密码，rollcall 打不开。请另存一份不加密的。"_s.arg(file));
    case SheetProblem::Damaged:
        throw Failure(withDetail(u"“%1”已损坏或不完整，rollcall 读不了。请用表格软件打开它，再另存一份。"_s.arg(file),
                                 read.detail));
    case SheetProblem::NotItsKind:
        throw Failure(withDetail(
            u"“%1”其实不是 .%2 文件，rollcall 读不了。请用表格软件打开它，另存为 .%2。"_s.arg(file, extensionOf(kind)),
            read.detail));
    case SheetProblem::Unsupported:
        throw Failure(withDetail(u"“%1”的格式 rollcall 不读。请用表格软件另存为普通的 .xlsx。"_s.arg(file),
                                 read.detail));
    case SheetProblem::TooLarge:
        throw Failure(u"“%1”里的表格太大，rollcall 不读。请另存一份只有名单的表格。"_s.arg(file));
    case SheetProblem::None:
        break;
    }
    throw Failure(u"“%1”读不了。"_s.arg(file));
}

WorkbookRead readWith(const WorkbookReader& reader, const QByteArray& content, const NameListPath& path, ListKind kind)
{
    if (kind == ListKind::Csv)
        return readCsvSheet(content);
    try {
        return reader(content, path.bytes(), extensionOf(kind));
    } catch (const SheetReaderMissing& missing) {
        throw Failure(withDetail(
            u"rollcall 读表格的组件没有装好，读不了“%1”。请重新安装 rollcall，或把名单另存为 .txt。"_s.arg(
                path.fileDisplay()),
            missing.reason));
    }
}

bool holdsNames(const Sheet& sheet)
{
    return !sheet.hidden && !namesInSheet(sheet).isEmpty();
}

} // namespace

std::vector<Sheet> readSheetFile(const NameListPath& path, const WorkbookReader& reader)
{
    const ListKind kind = listKindOf(path.bytes());
    WorkbookRead read = readWith(reader, readNameListBytes(path), path, kind);
    if (read.problem != SheetProblem::None)
        refuse(path, kind, read);
    return std::move(read.sheets);
}

QStringList sheetsWithNames(const std::vector<Sheet>& sheets)
{
    QStringList named;
    for (const Sheet& sheet : sheets) {
        if (holdsNames(sheet))
            named << sheet.name;
    }
    return named;
}

NameList namesOfSheetFile(const NameListPath& path, const WorkbookReader& reader)
{
    const std::vector<Sheet> sheets = readSheetFile(path, reader);
    if (path.sheet().isEmpty()) {
        const auto first = std::find_if(sheets.begin(), sheets.end(), holdsNames);
        return first == sheets.end() ? NameList() : nameListOf(*first);
    }
    const auto chosen =
        std::find_if(sheets.begin(), sheets.end(), [&](const Sheet& sheet) { return sheet.name == path.sheet(); });
    if (chosen == sheets.end())
        throw Failure(u"“%1”里已经没有工作表“%2”。请在“班级”里另选一个。"_s.arg(path.fileDisplay(), path.sheet()));
    return nameListOf(*chosen);
}
