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

// The reading set for this name, or an empty text when none is.
inline QString readingOf(const IniFile& settings, const QString& name)
{
    return settings.ReadString(NameReadings::Section, name, QString());
}
