#pragma once

#include <QStringView>

// A line that shows nobody: empty, or only white space and characters drawn as
// nothing ("　　", a tab, a zero-width space, a stray byte-order mark). It still
// rolls, as any line does, but it is no one's name: never recorded, never called
// in a round.
bool isBlankName(QStringView name);
