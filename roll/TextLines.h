#pragma once

#include <QStringView>

// Visits each line of a text as (start, length): CR LF, a lone LF and a lone CR each
// end a line, and a final line break adds no empty line after it.
template <typename Visit>
void forEachLine(QStringView text, Visit visit)
{
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        visit(start, i - start);
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        visit(start, size - start);
}
