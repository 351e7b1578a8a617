#pragma once

#include <QString>

// The teacher's choices from the window's menu live beside the voice setting, in
// the same section of Config.ini, with the same rules: written as "1" or "0" when
// changed, off unless set. Nothing is written until a choice is made, so the file
// of a teacher who never opens the menu keeps only the voice setting.
namespace Choices {
inline const QString EachOnce = QStringLiteral("EachOnce");
inline const QString StayOnTop = QStringLiteral("StayOnTop");
inline const QString Record = QStringLiteral("Record");
// The file name of the class list in use; "名单.txt" unless another was chosen.
inline const QString ClassList = QStringLiteral("ClassList");
} // namespace Choices
