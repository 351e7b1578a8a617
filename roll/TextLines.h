#pragma once

#include <QStringView>

// Where the line that begins at `start` ends, and where the next one begins: CR LF, a
// lone LF and a lone CR each end a line. A text has a line at every beginning before
// its end, so a final line break adds no empty line after it.
struct LineBounds {
    qsizetype end;
    qsizetype next;
};

inline LineBounds lineFrom(QStringView text, qsizetype start)
{
    const qsizetype size = text.size();
    const char16_t* const characters = text.utf16();
    qsizetype end = start;
    while (end < size && characters[end] != u'\r' && characters[end] != u'\n')
        ++end;
    if (end == size)
        return {end, end};
    const bool crLf = characters[end] == u'\r' && end + 1 < size && characters[end + 1] == u'\n';
    return {end, end + (crLf ? 2 : 1)};
}
