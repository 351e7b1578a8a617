#pragma once

#include <QString>

// The directory of the running executable, ending in "/".
QString ProgramDirectory();
