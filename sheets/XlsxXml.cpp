/*
 * Pulls sheets, relationships, shared strings and cells out of the parts of a workbook as a
 * stream, without building a tree. The readers step through a GuardedXml, whose depth tells them
 * when an element they entered has closed. Faults recorded in the guard come back through finish,
 * while some limits are reported by returning directly. Text is gathered by readText, which
 * consumes the input up to the closing tag, so the calling loop never sees that tag. A cell is
 * assembled from its children and put into the grid at its end tag.
 */
#include "sheets/XlsxXml.h"

#include "sheets/GuardedXml.h"

using namespace Qt::StringLiterals;

namespace xlsx {
namespace {

constexpr QLatin1StringView strictNamespace{"http://purl.oclc.org/ooxml/spreadsheetml/main"};
constexpr QLatin1StringView relationshipsNamespace{"http://schemas.openxmlformats.org/officeDocument/2006/relationships"};

// Hands the guard's verdict to the caller, overwriting `detail`; a function that sets its own
// detail returns without coming here.
SheetProblem finish(GuardedXml& xml, QString& detail)
{
    detail = xml.detail();
    return xml.problem();
}

// Excel's own limit for a cell's text.
constexpr qsizetype maxCellText = 32'767;

// Text of an element that holds only text, such as <t> or <v>, read through the guard.
bool readText(GuardedXml& xml, QString& text)
{
    const int depth = xml.depth();
    // The parser may deliver one text in several pieces, so characters are gathered until the
    // element closes.
    while (xml.next()) {
        if (xml.reader().isCharacters()) {
            text += xml.reader().text();
            // Counts what earlier runs left in `text` too: 32,767 characters pass, one more is
            // refused.
            if (text.size() > maxCellText) {
                xml.refuse(SheetProblem::TooLarge, u"a text longer than %1 characters"_s.arg(maxCellText));
                return false;
            }
        } else if (xml.depth() < depth) {
            return true;
        }
    }
    return false;
}

} // namespace

SheetProblem readWorkbook(QIODevice* device, const SheetLimits& limits, std::vector<SheetEntry>& sheets,
                          QString& detail)
{
    GuardedXml xml(device, limits);
    QXmlStreamReader& reader = xml.reader();
    while (xml.next()) {
        if (!reader.isStartElement())
            continue;
        // The root element's namespace settles the dialect, so a strict workbook is turned away
        // before any sheet is listed.
        if (xml.depth() == 1 && reader.namespaceUri() == strictNamespace) {
            detail = u"strict Open XML"_s;
            return SheetProblem::Unsupported;
        }
        if (reader.name() != u"sheet")
            continue;
        SheetEntry entry;
        // The relationship id is recognised by its namespace as well as its name, whatever prefix
        // the file uses; an "id" from elsewhere is passed over.
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
            if (attribute.name() == u"name")
                entry.name = attribute.value().toString();
            else if (attribute.name() == u"state")
                entry.hidden = attribute.value() == u"hidden" || attribute.value() == u"veryHidden";
            else if (attribute.name() == u"id" && attribute.namespaceUri() == relationshipsNamespace)
                entry.relationId = attribute.value().toString();
        }
        // Tested before adding, so with a limit of 3 the fourth sheet is refused. The limit for
        // strings serves here and for relationships too.
        if (static_cast<qint64>(sheets.size()) >= limits.strings) {
            detail = u"more than %1 sheets"_s.arg(limits.strings);
            return SheetProblem::TooLarge;
        }
        sheets.push_back(std::move(entry));
    }
    // The guard's own refusal takes precedence; otherwise malformed XML is recorded as Damaged, so
    // that finish returns it.
    if (xml.problem() == SheetProblem::None && reader.hasError())
        xml.refuse(SheetProblem::Damaged, reader.errorString());
    return finish(xml, detail);
}

SheetProblem readRelationships(QIODevice* device, const SheetLimits& limits,
                               QHash<QString, Relationship>& relationships, QString& detail)
{
    GuardedXml xml(device, limits);
    QXmlStreamReader& reader = xml.reader();
    while (xml.next()) {
        if (!reader.isStartElement() || reader.name() != u"Relationship")
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        // An external target lies outside the archive and has no member to open.
        if (attributes.value("TargetMode"_L1) == u"External")
            continue;
        const QStringView type = attributes.value("Type"_L1);
        if (relationships.size() >= limits.strings) {
            detail = u"more than %1 relationships"_s.arg(limits.strings);
            return SheetProblem::TooLarge;
        }
        // Keeps what follows the last slash of the type, so ".../relationships/worksheet" gives
        // "worksheet"; without a slash the whole type stays. A repeated Id replaces the earlier
        // entry.
        relationships.insert(attributes.value("Id"_L1).toString(),
                             {type.sliced(type.lastIndexOf(u'/') + 1).toString(),
                              attributes.value("Target"_L1).toString()});
    }
    return finish(xml, detail);
}

SheetProblem readSharedStrings(QIODevice* device, const SheetLimits& limits, std::vector<QString>& strings,
                               QString& detail)
{
    GuardedXml xml(device, limits);
    QXmlStreamReader& reader = xml.reader();
    int phoneticDepth = 0; // inside <rPh>, the reading guide over the runs, not part of the text
    while (xml.next()) {
        if (reader.isEndElement()) {
            // With <rPh> opened at depth 3, the end of the <t> inside it leaves depth 3 and the
            // skipping goes on; </rPh> leaves 2 and ends it.
            if (phoneticDepth > xml.depth())
                phoneticDepth = 0;
            continue;
        }
        if (!reader.isStartElement() || phoneticDepth)
            continue;
        if (reader.name() == u"si") {
            if (static_cast<qint64>(strings.size()) >= limits.strings) {
                detail = u"more than %1 shared strings"_s.arg(limits.strings);
                return SheetProblem::TooLarge;
            }
            // Added even if no text follows: cells name strings by position, and leaving out an
            // empty one would shift all those after it.
            strings.emplace_back();
        } else if (reader.name() == u"rPh") {
            phoneticDepth = xml.depth();
        } else if (reader.name() == u"t" && !strings.empty()) {
            // The runs of one <si> add up in the same string: "Ab" and "cd" give "Abcd".
            if (!readText(xml, strings.back()))
                break;
        }
    }
    return finish(xml, detail);
}

namespace {

// Chooses the cell's kind and the source of its text from the `t` attribute. It may move `value`
// or `inlineText` out, so the caller must clear both before the next cell.
SheetCell cellOf(QStringView type, QString& value, QString& inlineText, const std::vector<QString>& strings,
                 bool& badIndex)
{
    using Kind = SheetCell::Kind;
    if (type == u"s") {
        bool ok = false;
        const qulonglong index = value.toULongLong(&ok);
        // With two strings, index 2 is already out of range. A missing or non-numeric index fails
        // as well, rather than passing as an empty cell.
        if (!ok || index >= strings.size()) {
            badIndex = true;
            return {};
        }
        // Copied, not moved, since other cells may name the same string.
        const QString& text = strings[static_cast<std::size_t>(index)];
        return {text.isEmpty() ? Kind::Empty : Kind::Text, text};
    }
    if (type == u"inlineStr")
        return {inlineText.isEmpty() ? Kind::Empty : Kind::Text, std::move(inlineText)};
    // Comes after the two types above because an inline text has no <v>, and an empty shared index
    // must be refused rather than skipped.
    if (value.isEmpty())
        return {};
    if (type == u"str")
        return {Kind::Text, std::move(value)};
    if (type == u"b")
        return {Kind::Boolean, value == u"1" ? u"TRUE"_s : u"FALSE"_s};
    if (type == u"e")
        return {Kind::Error, std::move(value)};
    if (type == u"d")
        return {Kind::Date, std::move(value)};
    // Takes cells with no type, with "n" or with a type not listed above, and keeps the number as
    // the file writes it.
    return {Kind::Number, std::move(value)};
}

} // namespace

SheetProblem readWorksheet(QIODevice* device, const SheetLimits& limits, const std::vector<QString>& strings,
                           CellBudget& budget, Sheet& sheet, QString& detail)
{
    GuardedXml xml(device, limits);
    QXmlStreamReader& reader = xml.reader();
    SheetGrid grid(sheet, budget);
    // Both positions count from zero and start one before it, so that a first row or cell without
    // a reference lands on 0.
    qint64 row = -1;
    qint64 column = -1;
    QString type;
    QString value;
    QString inlineText;
    bool inCell = false;
    bool inInline = false;
    int phoneticDepth = 0;
    while (xml.next()) {
        const QStringView name = reader.name();
        if (reader.isEndElement()) {
            if (phoneticDepth > xml.depth())
                phoneticDepth = 0;
            if (name == u"is")
                inInline = false;
            // The end tag of the cell is the earliest moment at which its value and inline text
            // are both complete.
            if (name != u"c" || !inCell)
                continue;
            inCell = false;
            bool badIndex = false;
            SheetCell cell = cellOf(type, value, inlineText, strings, badIndex);
            // `value` still holds the index for the message, as cellOf does not move it for shared
            // strings.
            if (badIndex)
                xml.refuse(SheetProblem::Damaged, u"a cell names shared string %1, which is not there"_s.arg(value));
            else if (cell.kind != SheetCell::Kind::Empty && !grid.put(row, column, std::move(cell)))
                xml.refuse(SheetProblem::TooLarge,
                           u"more cells than %1, or a cell beyond the sheet's last row or column"_s.arg(limits.cells));
            continue;
        }
        if (!reader.isStartElement() || phoneticDepth)
            continue;
        if (name == u"row") {
            const QStringView number = reader.attributes().value("r"_L1);
            bool ok = false;
            const qint64 given = number.toLongLong(&ok);
            // Row numbers in the file count from one: r="5" gives 4, and a following row without a
            // number gives 5.
            row = ok && given > 0 ? given - 1 : row + 1;
            column = -1;
        } else if (name == u"c") {
            const QXmlStreamAttributes attributes = reader.attributes();
            qint64 referencedRow = 0;
            qint64 referencedColumn = 0;
            // The cell's own reference wins over the row around it and the count so far. After a
            // cell in column 2, one without a reference goes to column 3.
            if (parseCellReference(attributes.value("r"_L1), referencedRow, referencedColumn)) {
                row = referencedRow;
                column = referencedColumn;
            } else {
                // Puts a cell that comes before any row into row 0.
                row = std::max<qint64>(row, 0);
                ++column;
            }
            // Kept as a copy, because it is needed at </c>, when these attributes are gone.
            type = attributes.value("t"_L1).toString();
            // Without this, a cell that has no <v> would take over the value of the one before it.
            value.clear();
            inlineText.clear();
            inCell = true;
        } else if (!inCell) {
            continue;
        } else if (name == u"v") {
            // A formula's <f> has no branch of its own, so the cell shows the result stored in
            // <v>.
            if (!readText(xml, value))
                break;
        } else if (name == u"is") {
            inInline = true;
        } else if (name == u"rPh") {
            // The <t> inside a reading guide would otherwise be added to the inline text.
            phoneticDepth = xml.depth();
        } else if (name == u"t" && inInline) {
            if (!readText(xml, inlineText))
                break;
        }
    }
    return finish(xml, detail);
}

} // namespace xlsx
