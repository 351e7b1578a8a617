#include "MainForm.h"
#include "ProgramDirectory.h"
#include "TSpVoice.h"

#include <QApplication>
#include <cstdio>

namespace {

// Without a display Qt aborts with advice to reinstall the program; started over
// ssh, say what is really missing instead. A platform chosen by hand is Qt's affair.
bool graphicalDesktopMissing()
{
    return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char* argv[])
{
    if (graphicalDesktopMissing()) {
        std::fputs("rollcall needs a graphical desktop, but neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    TForm1 Form1(std::make_unique<TSpVoice>(), ProgramDirectory());
    Form1.show();
    return app.exec();
}
