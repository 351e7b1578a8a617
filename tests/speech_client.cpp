// A program that speaks one name through the speech component and then stays, as
// rollcall does, until it is killed. Failures go to stderr.
#include "speech/TSpVoice.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    TSpVoice voice;
    QObject::connect(&voice, &SpeechOutput::failed, &app,
                     [](const QString& message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
    voice.SetVolume(100);
    voice.SetRate(0);
    voice.Speak(QString::fromUtf8(argv[1]), QString());
    return app.exec();
}
