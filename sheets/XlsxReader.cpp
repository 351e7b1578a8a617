/*
 * Turns the bytes of an .xlsx into a WorkbookRead, first ruling out OLE files and zips of another
 * kind. It then reads the parts in the order they depend on each other: the workbook lists the
 * sheets by relationship id, the relationships turn ids into member names, and the shared strings
 * must be there before the worksheets whose cells index them. Each part passes through readPart,
 * which joins the faults of the unzipping and of the XML into one problem and detail. The first
 * fault ends the reading and drops the sheets read so far.
 */
#include "sheets/OleFile.h"
#include "sheets/Readers.h"
#include "sheets/XlsxXml.h"
#include "sheets/ZipArchive.h"

#include <QDir>

using namespace Qt::StringLiterals;

// Builds a result that carries a problem and no sheets; the .xls reader uses it as well.
WorkbookRead refusal(SheetProblem problem, const QString& detail)
{
    WorkbookRead read;
    read.problem = problem;
    read.detail = detail;
    return read;
}

namespace {

const QString workbookPart = u"xl/workbook.xml"_s;

// A relationship's target as a member name: relative to the folder of the part naming
// it, or from the archive's root when it starts with a slash.
QString memberName(const QString& target)
{
    // "/xl/worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", since zip member names have
    // no leading slash.
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.sliced(1));
    // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and "../customXml/item1.xml"
    // becomes "customXml/item1.xml". Cleaning is needed because the archive is searched by the
    // exact name.
    return QDir::cleanPath(u"xl/"_s + target);
}

// Reads one part through `parse`; a member that passes its limit or fails to inflate
// outranks what the XML reader made of its cut-off end.
template <typename Parse>
SheetProblem readPart(const ZipArchive& archive, const QString& name, const SheetLimits& limits, QString& detail,
                      Parse parse)
{
    SheetProblem problem = SheetProblem::None;
    const std::unique_ptr<ZipMember> member = archive.open(name, limits, problem, detail);
    // open has already set the problem and a detail that names the part, so no prefix is added
    // here.
    if (!member)
        return problem;
    problem = parse(member.get(), detail);
    // Asked after parsing, because the member inflates while the parser pulls on it and its fault
    // shows only then.
    if (member->problem() != SheetProblem::None) {
        detail = u"%1: %2"_s.arg(name, member->detail());
        return member->problem();
    }
    if (problem != SheetProblem::None)
        detail = u"%1: %2"_s.arg(name, detail);
    return problem;
}

} // namespace

WorkbookRead readXlsx(const QByteArray& content, const SheetLimits& limits)
{
    // An encrypted .xlsx is wrapped in an OLE file, so this comes before the bytes are tried as a
    // zip, where it would pass for a file of the wrong kind.
    if (ole::isCompoundFile(content)) {
        if (ole::hasEncryptionInfo(content))
            return refusal(SheetProblem::Encrypted, u"an encrypted workbook (an OLE file with EncryptionInfo)"_s);
        return refusal(SheetProblem::NotItsKind, u"an OLE compound file, as an .xls is, not a zip"_s);
    }
    const ZipArchive archive(content);
    if (archive.problem() != SheetProblem::None)
        return refusal(archive.problem(), archive.detail());
    if (!archive.contains(workbookPart)) {
        if (archive.contains(u"xl/workbook.bin"_s))
            return refusal(SheetProblem::Unsupported, u"a binary workbook (.xlsb)"_s);
        return refusal(SheetProblem::NotItsKind, u"a zip without xl/workbook.xml"_s);
    }

    WorkbookRead result;
    std::vector<xlsx::SheetEntry> entries;
    QHash<QString, xlsx::Relationship> relationships;
    std::vector<QString> strings;
    // Expects result.detail to be filled already. It clears the sheets so that no caller takes
    // half a workbook for a whole one, and moves the result out, so its value must be returned at
    // once.
    const auto fail = [&](SheetProblem problem) {
        result.problem = problem;
        result.sheets.clear();
        return std::move(result);
    };
    if (const SheetProblem problem = readPart(archive, workbookPart, limits, result.detail,
                                              [&](QIODevice* device, QString& detail) {
                                                  return xlsx::readWorkbook(device, limits, entries, detail);
                                              });
        problem != SheetProblem::None)
        return fail(problem);
    const QString relationshipsPart = u"xl/_rels/workbook.xml.rels"_s;
    if (const SheetProblem problem = readPart(archive, relationshipsPart, limits, result.detail,
                                              [&](QIODevice* device, QString& detail) {
                                                  return xlsx::readRelationships(device, limits, relationships, detail);
                                              });
        problem != SheetProblem::None)
        return fail(problem);
    // A workbook without shared strings is accepted: the list stays empty, and a cell that names
    // one is refused later by readWorksheet.
    for (const xlsx::Relationship& relationship : std::as_const(relationships)) {
        if (relationship.type != u"sharedStrings")
            continue;
        if (const SheetProblem problem = readPart(archive, memberName(relationship.target), limits, result.detail,
                                                  [&](QIODevice* device, QString& detail) {
                                                      return xlsx::readSharedStrings(device, limits, strings, detail);
                                                  });
            problem != SheetProblem::None)
            return fail(problem);
        break;
    }

    // Shared by all worksheets, so the cell limit holds for the workbook as a whole.
    CellBudget budget(limits);
    // Follows the order of the workbook part, which the resulting sheets keep.
    for (const xlsx::SheetEntry& entry : entries) {
        const auto relationship = relationships.constFind(entry.relationId);
        // A sheet whose relationship is external ends here too, since readRelationships leaves
        // those out.
        if (relationship == relationships.cend()) {
            result.detail = u"sheet \"%1\" has no part in the archive"_s.arg(entry.name);
            return fail(SheetProblem::Damaged);
        }
        // A chart or dialog sheet holds no cells.
        if (relationship->type != u"worksheet")
            continue;
        Sheet sheet;
        // Name and visibility come from the workbook's entry; readWorksheet fills in the cells.
        sheet.name = entry.name;
        sheet.hidden = entry.hidden;
        if (const SheetProblem problem = readPart(archive, memberName(relationship->target), limits, result.detail,
                                                  [&](QIODevice* device, QString& detail) {
                                                      return xlsx::readWorksheet(device, limits, strings, budget,
                                                                                 sheet, detail);
                                                  });
            problem != SheetProblem::None)
            return fail(problem);
        result.sheets.push_back(std::move(sheet));
    }
    return result;
}
