#include "MainForm.h"
#include "ProgramDirectory.h"
#include "TSpVoice.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    TForm1 Form1(std::make_unique<TSpVoice>(), ProgramDirectory());
    Form1.show();
    return app.exec();
}
