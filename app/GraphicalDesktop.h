#pragma once

#include <QByteArray>

// Why the window would have nowhere to be shown, as a line for the terminal; empty
// when a display Qt will try can be opened, or when Qt is told to use a platform
// that needs none. Asked before QApplication exists: where no display opens, Qt
// aborts with advice to reinstall the program, which is never the cause.
QByteArray displayMissingReason();
