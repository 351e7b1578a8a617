#pragma once

#include "roll/IniFile.h"

#include <QString>

// How the teacher wants a name spoken, kept in the settings file beside the voice
// choice:
//     [Readings]
//     单雄信=善雄信
// The list and the display keep the name as written; only what is heard changes.
namespace NameReadings {
inline const QString Section = QStringLiteral("Readings");
} // namespace NameReadings

// The name as the section knows it: spaces around it (ASCII or full-width, as a
// list padded to line up has them) are no part of the name.
inline QString readingKeyOf(const QString& name)
{
    const auto isSpace = [](QChar c) { return c == u' ' || c == u'\t' || c == QChar(0x3000); };
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && isSpace(name[begin]))
        ++begin;
    while (end > begin && isSpace(name[end - 1]))
        --end;
    return name.sliced(begin, end - begin);
}

// The reading set for this name, or an empty text when none is.
inline QString readingOf(const IniFile& settings, const QString& name)
{
    return settings.ReadString(NameReadings::Section, readingKeyOf(name), QString());
}
