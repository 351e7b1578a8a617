#pragma once

#include <QIcon>

// The program's logo drawn from its vector artwork at each size a panel, dock or
// window switcher asks a window for, so that none of them enlarges a small bitmap.
QIcon programIcon();
