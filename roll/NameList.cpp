#include "NameList.h"

NameList::NameList(QString wholeText) : text(std::move(wholeText))
{
    const QChar* chars = text.constData();
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        lines.push_back({start, i - start});
        if (c == u'\r' && i + 1 < size && chars[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.push_back({start, size - start});
}

QString NameList::line(int index) const
{
    if (index < 0 || index >= lineCount())
        return {};
    const Span& span = lines[std::size_t(index)];
    return text.sliced(span.start, std::min(span.length, MaxLineRead));
}
