#include "FirstFrame.h"
#include "MainForm.h"
#include "ProgramDirectory.h"
#include "TSpVoice.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    auto voice = std::make_unique<TSpVoice>(TSpVoice::Connecting::WhenAllowed);
    TSpVoice* SpVoice1 = voice.get();
    TForm1 Form1(std::move(voice), ProgramDirectory());
    // Connecting may start the speech server: not before the window is on the screen.
    afterFirstFrame(&Form1, [SpVoice1] { SpVoice1->allowConnecting(); });
    Form1.show();
    return app.exec();
}
