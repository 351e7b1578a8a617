#pragma once

#include <QString>

// Where the voice choice lives: "Config.ini" in the settings directory, section
// Convention, key Speak, written as "1" or "0"; the voice is on unless it says 0.
namespace VoiceSetting {
inline const QString FileName = QStringLiteral("Config.ini");
inline const QString Section = QStringLiteral("Convention");
inline const QString Key = QStringLiteral("Speak");
constexpr bool Default = true;
constexpr int SpeakFlag = 1;
constexpr int Volume = 100;
constexpr int Rate = 0;

inline QString valueFor(bool speak)
{
    return speak ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace VoiceSetting
