// A program that speaks one name through the speech component and then stays, as
// rollcall does, until it is killed. Failures go to stderr. With --without-pidfd
// the kernel refuses it pidfd_open, as kernels before 5.3 do.
#include "speech/TSpVoice.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace {

bool refusePidfdOpen()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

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
