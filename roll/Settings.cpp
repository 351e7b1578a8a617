#include "roll/Settings.h"

const std::vector<const Setting*>& Settings::table()
{
    static const std::vector<const Setting*> rows{&Speak, &EachOnce, &StayOnTop, &Record, &ClassList, &ClassSheet};
    return rows;
}

bool SettingsFile::flag(const Setting& setting) const
{
    return ini.ReadBool(setting.section, setting.key, setting.defaultValue != u"0");
}

QString SettingsFile::text(const Setting& setting) const
{
    return ini.ReadString(setting.section, setting.key, setting.defaultValue);
}

void SettingsFile::set(const Setting& setting, bool on)
{
    set(setting, on ? QStringLiteral("1") : QStringLiteral("0"));
}

void SettingsFile::set(const Setting& setting, const QString& value)
{
    if (setting.writtenAtOnce)
        ini.WriteString(setting.section, setting.key, value);
}
