/*
 * Walks the text once to count its lines and note sparse marks, from which line() steps forward to
 * the line asked for.
 */
#include "roll/NameList.h"

#include "roll/TextLines.h"

#include <algorithm>

NameList::NameList(QString wholeText) : text(std::move(wholeText))
{
    for (qsizetype start = 0; start < text.size(); start = lineFrom(text, start).next) {
        if (marks.empty() || count - marks.back().line >= LinesPerMark ||
            start - marks.back().start >= CharactersPerMark)
            marks.push_back({count, start});
        ++count;
    }
}

QString NameList::line(int index) const
{
    if (index < 0 || index >= count)
        return {};
    const auto after = std::upper_bound(marks.begin(), marks.end(), index,
                                        [](int line, const LineStart& mark) { return line < mark.line; });
    LineStart at = *std::prev(after);
    // The last read helps only when going forward; an earlier line starts again from its mark.
    if (lastRead.line <= index && lastRead.line > at.line)
        at = lastRead;
    while (at.line < index)
        at = {at.line + 1, lineFrom(text, at.start).next};
    lastRead = at;
    const QStringView rest = QStringView(text).sliced(at.start, std::min(text.size() - at.start, MaxLineRead));
    return rest.first(lineFrom(rest, 0).end).toString();
}
