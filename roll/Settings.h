#pragma once

#include "roll/IniFile.h"

#include <QString>

#include <vector>

// Every value of Config.ini the program keeps is one row here: where it lives, what
// it holds, what it is until set, and, for an on/off choice of the window's menu, the
// menu's text and the part of the menu it sits in. The teacher's own [Readings] are no
// rows: that section is free text (NameReadings).
struct Setting {
    enum class Type { Flag, Text };
    // The menu's parts, in the menu's order; a choice comes first in its part.
    enum class MenuPart { None, Round, Window, Record };

    QString section;
    QString key;
    Type type;
    QString defaultValue; // as the file would hold it: flags as "1" or "0"
    // A change is written to the file as it is made; otherwise it lasts the run.
    bool writtenAtOnce;
    QString menuText = {};
    MenuPart menuPart = MenuPart::None;

    bool inMenu() const { return menuPart != MenuPart::None; }
};

namespace Settings {

inline const QString FileName = QStringLiteral("Config.ini");

// The voice is on unless the file says 0.
inline const Setting Speak{QStringLiteral("Convention"), QStringLiteral("Speak"), Setting::Type::Flag, QStringLiteral("1"), true};
// The menu's choices: off unless set, and nothing is written until one is made, so
// the file of a teacher who never opens the menu keeps only the voice setting.
inline const Setting EachOnce{QStringLiteral("Convention"), QStringLiteral("EachOnce"), Setting::Type::Flag, QStringLiteral("0"), true,
                              QStringLiteral("每人一次"), Setting::MenuPart::Round};
inline const Setting StayOnTop{QStringLiteral("Convention"), QStringLiteral("StayOnTop"), Setting::Type::Flag, QStringLiteral("0"), true,
                               QStringLiteral("置顶"), Setting::MenuPart::Window};
inline const Setting Record{QStringLiteral("Convention"), QStringLiteral("Record"), Setting::Type::Flag, QStringLiteral("0"), true,
                            QStringLiteral("记录点名"), Setting::MenuPart::Record};
// The class list in use, as ClassLists::setting names it; 名单.txt when empty.
inline const Setting ClassList{QStringLiteral("Convention"), QStringLiteral("ClassList"), Setting::Type::Text, QString(), true};

// The sheet of the workbook in use; kept apart, so that an older rollcall, which reads
// no spreadsheet, finds none of its classes in ClassList and opens 名单.txt.
inline const Setting ClassSheet{QStringLiteral("Convention"), QStringLiteral("ClassSheet"), Setting::Type::Text,
                                QString(), true};

// Every row, in the order the menu lists its choices.
const std::vector<const Setting*>& table();

} // namespace Settings

// The program's settings file, read and written by the rows above only, straight
// through to the file on every access as IniFile does.
class SettingsFile {
public:
    // `directory` ends in '/'.
    explicit SettingsFile(const QString& directory) : ini(directory + Settings::FileName) {}

    // A flag's value: true unless the file holds 0, read as IniFile::ReadBool does.
    // Throws as IniFile's reads do.
    bool flag(const Setting& setting) const;
    QString text(const Setting& setting) const;
    // Writes a change of a row written at once; throws as IniFile::WriteString does.
    void set(const Setting& setting, bool on);
    void set(const Setting& setting, const QString& value);

    // The last read found a file that is not read at all.
    bool unreadable() const { return ini.unreadable(); }
    // For the teacher's own sections.
    const IniFile& file() const { return ini; }

private:
    IniFile ini;
};
