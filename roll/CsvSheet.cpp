#include "roll/CsvSheet.h"

#include "roll/TextDecoding.h"

#include <array>

namespace {

constexpr std::array<char16_t, 3> Separators{u',', u';', u'\t'};
// Enough to tell the separator, without a second pass over a large file.
constexpr int LinesLookedAt = 10;

bool isLineBreak(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

char16_t separatorOf(QStringView text)
{
    std::array<qsizetype, Separators.size()> counts{};
    bool quoted = false;
    int lines = 0;
    for (qsizetype i = 0; i < text.size() && lines < LinesLookedAt; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'"') {
            quoted = !quoted; // a doubled quote toggles twice
        } else if (!quoted && isLineBreak(c)) {
            ++lines;
        } else if (!quoted) {
            for (std::size_t s = 0; s < Separators.size(); ++s)
                counts[s] += c == Separators[s];
        }
    }
    std::size_t best = 0;
    for (std::size_t s = 1; s < Separators.size(); ++s) {
        if (counts[s] > counts[best])
            best = s;
    }
    return Separators[best];
}

class CsvParser {
public:
    CsvParser(QStringView text, const SheetLimits& limits)
        : text(text), separator(separatorOf(text)), budget(limits.cells)
    {
    }

    WorkbookRead read()
    {
        WorkbookRead result;
        Sheet sheet;
        std::vector<SheetCell> row;
        bool rowOpen = false;
        qsizetype i = 0;
        while (i < text.size()) {
            QString field;
            i = readField(i, field);
            rowOpen = true;
            if (field.isEmpty()) {
                ++emptyBefore; // kept only when a field with text follows
            } else {
                if (!spend(emptyBefore + 1))
                    return tooLarge();
                row.resize(row.size() + std::size_t(emptyBefore));
                row.push_back({SheetCell::Kind::Text, std::move(field)});
                emptyBefore = 0;
            }
            if (i >= text.size())
                break;
            const char16_t end = text[i].unicode();
            ++i;
            if (end == separator)
                continue;
            // A line break: CR LF is one.
            if (end == u'\r' && i < text.size() && text[i] == u'\n')
                ++i;
            if (!endRow(sheet, row))
                return tooLarge();
            rowOpen = false;
        }
        if (rowOpen && !endRow(sheet, row))
            return tooLarge();
        result.sheets.push_back(std::move(sheet));
        return result;
    }

private:
    // Reads the field that starts at `from` into `field`; returns where it ends: at a
    // separator, a line break outside quotes, or the end of the text.
    qsizetype readField(qsizetype from, QString& field) const
    {
        qsizetype i = from;
        bool quoted = false;
        if (i < text.size() && text[i] == u'"') {
            quoted = true;
            ++i;
        }
        qsizetype runStart = i;
        while (i < text.size()) {
            const char16_t c = text[i].unicode();
            if (quoted) {
                if (c != u'"') {
                    ++i;
                    continue;
                }
                field += text.sliced(runStart, i - runStart);
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    i += 2;
                } else {
                    quoted = false; // what follows the closing quote is kept as it is
                    ++i;
                }
                runStart = i;
                continue;
            }
            if (c == separator || isLineBreak(c))
                break;
            ++i;
        }
        field += text.sliced(runStart, i - runStart);
        return i;
    }

    bool spend(qint64 units)
    {
        budget -= units;
        return budget >= 0;
    }

    // The row itself counts once.
    bool endRow(Sheet& sheet, std::vector<SheetCell>& row)
    {
        emptyBefore = 0;
        if (!spend(1))
            return false;
        sheet.rows.push_back(std::move(row));
        row = {};
        return true;
    }

    WorkbookRead tooLarge() const
    {
        WorkbookRead refused;
        refused.problem = SheetProblem::TooLarge;
        return refused;
    }

    QStringView text;
    char16_t separator;
    qint64 budget;
    qint64 emptyBefore = 0; // empty fields since the row's last one with text
};

} // namespace

WorkbookRead readCsvSheet(QByteArrayView bytes, const SheetLimits& limits)
{
    const QString text = decodeText(bytes).text;
    return CsvParser(text, limits).read();
}
