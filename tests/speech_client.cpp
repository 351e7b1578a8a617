// A program that speaks one name through the speech component and then stays, as
// rollcall does, until it is killed. Failures go to stderr. With --without-pidfd
// the kernel refuses it pidfd_open, as kernels before 5.3 do.
#include "speech/TSpVoice.h"
#include "tests/support/RefusePidfd.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const bool withoutPidfd = argc == 3 && std::strcmp(argv[1], "--without-pidfd") == 0;
    if (argc != 2 && !withoutPidfd)
        return 2;
    if (withoutPidfd && !refusePidfdOpen()) {
        std::perror("seccomp");
        return 1;
    }
    TSpVoice voice;
    QObject::connect(&voice, &SpeechOutput::failed, &app,
                     [](const QString& message) { std::fprintf(stderr, "%s\n", qPrintable(message)); });
    voice.SetVolume(100);
    voice.SetRate(0);
    voice.Speak(QString::fromUtf8(argv[argc - 1]), QString());
    return app.exec();
}
