#include "NameList.h"

#include "TextLines.h"

NameList::NameList(QString wholeText) : text(std::move(wholeText))
{
    forEachLine(text, [this](qsizetype start, qsizetype length) { lines.push_back({start, length}); });
}

QString NameList::line(int index) const
{
    if (index < 0 || index >= lineCount())
        return {};
    const Span& span = lines[std::size_t(index)];
    return text.sliced(span.start, std::min(span.length, MaxLineRead));
}
