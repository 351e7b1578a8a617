#include "sheets/OdsXml.h"

#include "sheets/GuardedXml.h"
#include "sheets/SheetGrid.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace ods {
namespace {

constexpr QLatin1StringView tableNs{"urn:oasis:names:tc:opendocument:xmlns:table:1.0"};
constexpr QLatin1StringView textNs{"urn:oasis:names:tc:opendocument:xmlns:text:1.0"};
constexpr QLatin1StringView officeNs{"urn:oasis:names:tc:opendocument:xmlns:office:1.0"};
constexpr QLatin1StringView styleNs{"urn:oasis:names:tc:opendocument:xmlns:style:1.0"};
constexpr QLatin1StringView calcextNs{"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"};
constexpr qsizetype maxCellText = 32'767;
constexpr qint64 maxSpaces = 1'024; // a <text:s c="…"/> of more is no name

qint64 repeats(const QXmlStreamAttributes& attributes, QLatin1StringView name, QLatin1StringView ns = tableNs)
{
    bool ok = false;
    const qint64 count = attributes.value(ns, name).toLongLong(&ok);
    return ok && count > 0 ? count : 1;
}

SheetCell::Kind kindOf(const QXmlStreamAttributes& attributes, const QString& text)
{
    using Kind = SheetCell::Kind;
    if (attributes.value(calcextNs, "value-type"_L1) == u"error")
        return Kind::Error;
    const QStringView type = attributes.value(officeNs, "value-type"_L1);
    if (type == u"float" || type == u"percentage" || type == u"currency")
        return Kind::Number;
    if (type == u"date" || type == u"time")
        return Kind::Date;
    if (type == u"boolean")
        return Kind::Boolean;
    return text.isEmpty() ? Kind::Empty : Kind::Text;
}

// What a cell shows when it has no paragraph: its value as stored.
QString storedValue(const QXmlStreamAttributes& attributes)
{
    for (const QLatin1StringView name : {"value"_L1, "date-value"_L1, "time-value"_L1, "boolean-value"_L1}) {
        const QStringView value = attributes.value(officeNs, name);
        if (!value.isEmpty())
            return value.toString();
    }
    return {};
}

class ContentReader {
public:
    ContentReader(QIODevice* device, const SheetLimits& limits) : xml(device, limits), budget(limits), limits(limits) {}

    WorkbookRead read();

private:
    void startElement();
    void endElement();
    void endCell();
    void appendText(QStringView text);
    void endRow();
    void refuseSize() { xml.refuse(SheetProblem::TooLarge, u"more cells than %1, or a cell beyond the sheet's last row or column"_s.arg(limits.cells)); }

    GuardedXml xml;
    CellBudget budget;
    const SheetLimits& limits;
    WorkbookRead result;
    QSet<QString> hiddenStyles;
    QString styleName; // the table style being read
    int tableDepth = 0;
    qint64 row = 0;
    qint64 rowRepeats = 1;
    std::vector<std::pair<qint64, SheetCell>> rowCells; // column, cell: this row's cells with a value
    qint64 column = 0;
    // The cell being read.
    int cellDepth = 0;
    qint64 cellRepeats = 1;
    QXmlStreamAttributes cellAttributes;
    QString cellText;
    int paragraphs = 0;
    int skipDepth = 0; // inside an annotation or a table nested in a cell
};

void ContentReader::startElement()
{
    QXmlStreamReader& reader = xml.reader();
    const QStringView name = reader.name();
    const QStringView ns = reader.namespaceUri();
    const QXmlStreamAttributes attributes = reader.attributes();
    if (ns == styleNs && name == u"style") {
        styleName = attributes.value(styleNs, "family"_L1) == u"table" ? attributes.value(styleNs, "name"_L1).toString()
                                                                      : QString();
    } else if (ns == styleNs && name == u"table-properties") {
        if (!styleName.isEmpty() && attributes.value(tableNs, "display"_L1) == u"false")
            hiddenStyles.insert(styleName);
    } else if (cellDepth) {
        if (ns == officeNs && name == u"annotation")
            skipDepth = xml.depth();
        else if (ns == tableNs && name == u"table")
            skipDepth = xml.depth();
        else if (ns == textNs && name == u"p" && paragraphs++ > 0)
            appendText(u"\n");
        else if (ns == textNs && name == u"s")
            appendText(QString(std::min(repeats(attributes, "c"_L1, textNs), maxSpaces), u' '));
        else if (ns == textNs && name == u"tab")
            appendText(u"\t");
        else if (ns == textNs && name == u"line-break")
            appendText(u"\n");
    } else if (ns == tableNs && name == u"table" && !tableDepth) {
        tableDepth = xml.depth();
        Sheet sheet;
        sheet.name = attributes.value(tableNs, "name"_L1).toString();
        sheet.hidden = hiddenStyles.contains(attributes.value(tableNs, "style-name"_L1).toString());
        result.sheets.push_back(std::move(sheet));
        row = 0;
    } else if (tableDepth && ns == tableNs && name == u"table-row") {
        rowRepeats = repeats(attributes, "number-rows-repeated"_L1);
        rowCells.clear();
        column = 0;
    } else if (tableDepth && ns == tableNs && (name == u"table-cell" || name == u"covered-table-cell")) {
        cellDepth = xml.depth();
        cellRepeats = repeats(attributes, "number-columns-repeated"_L1);
        cellAttributes = attributes;
        cellText.clear();
        paragraphs = 0;
    }
}

void ContentReader::appendText(QStringView text)
{
    cellText += text;
    if (cellText.size() > maxCellText)
        xml.refuse(SheetProblem::TooLarge, u"a text longer than %1 characters"_s.arg(maxCellText));
}

void ContentReader::endCell()
{
    cellDepth = 0;
    SheetCell cell;
    cell.kind = kindOf(cellAttributes, cellText);
    cell.text = cellText.isEmpty() ? storedValue(cellAttributes) : cellText;
    if (cell.kind != SheetCell::Kind::Empty) {
        if (column + cellRepeats > SheetGrid::maxColumns || cellRepeats > budget.cells)
            return refuseSize();
        for (qint64 i = 0; i < cellRepeats; ++i)
            rowCells.emplace_back(column + i, cell);
    }
    column = std::min(column + cellRepeats, SheetGrid::maxColumns);
}

void ContentReader::endRow()
{
    if (!rowCells.empty()) {
        SheetGrid grid(result.sheets.back(), budget);
        for (qint64 i = 0; i < rowRepeats && xml.problem() == SheetProblem::None; ++i) {
            for (const auto& [at, cell] : rowCells) {
                if (!grid.put(row + i, at, cell))
                    return refuseSize();
            }
        }
    }
    row = std::min(row + rowRepeats, SheetGrid::maxRows);
}

void ContentReader::endElement()
{
    const int depth = xml.depth() + 1; // the element that ended
    if (skipDepth) {
        if (depth == skipDepth)
            skipDepth = 0;
        return;
    }
    if (cellDepth && depth == cellDepth)
        endCell();
    else if (tableDepth && depth == tableDepth)
        tableDepth = 0;
    else if (tableDepth && xml.reader().namespaceUri() == tableNs && xml.reader().name() == u"table-row")
        endRow();
}

WorkbookRead ContentReader::read()
{
    QXmlStreamReader& reader = xml.reader();
    while (xml.next()) {
        if (reader.isStartElement()) {
            if (!skipDepth)
                startElement();
        } else if (reader.isEndElement()) {
            endElement();
        } else if (cellDepth && !skipDepth && paragraphs) {
            appendText(reader.text());
        }
    }
    if (xml.problem() != SheetProblem::None) {
        result.problem = xml.problem();
        result.detail = xml.detail();
        result.sheets.clear();
    }
    return std::move(result);
}

} // namespace

WorkbookRead readContent(QIODevice* device, const SheetLimits& limits)
{
    return ContentReader(device, limits).read();
}

} // namespace ods
