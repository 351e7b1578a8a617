#include "MainForm.h"
#include "ProgramDirectory.h"
#include "SettingsDirectory.h"
#include "TSpVoice.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Names the desktop entry, so that a Wayland dock groups the window under its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(ROLLCALL_APP_ID));
    TForm1 Form1(std::make_unique<TSpVoice>(),
                 SettingsDirectory(ProgramDirectory(), QStringLiteral(ROLLCALL_INSTALLED_BINDIR "/"),
                                   QProcessEnvironment::systemEnvironment()));
    Form1.show();
    return app.exec();
}
