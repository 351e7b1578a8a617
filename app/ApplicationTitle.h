#pragma once

#include <QString>

// The title of every box: the executable's name up to its first ".", with all but
// the first character in lower case.
QString applicationTitleFor(const QString& executablePath);
