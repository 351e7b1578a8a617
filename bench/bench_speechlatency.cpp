// Time from the stop (the speak call) to the first audible sample on the test sink:
// for the first name on a server of rollcall's own that it has to start, cold, on an
// idle machine and with every core kept busy; with the server already running; and,
// once the server's voice module has been killed, from the stop to the name being
// heard or reported. Needs the PulseAudio test sink that scripts/test-services.sh
// sets up.
#include "speech/TSpVoice.h"
#include "tests/support/SinkRecording.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The client speaks on this thread, as in the window: its events run all the time,
// and the sink, which blocks while it reads, is looked at only now and then.
bool heardPromptly(SinkRecording& recording, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QElapsedTimer slice;
        slice.start();
        while (slice.elapsed() < 100) {
            QCoreApplication::processEvents();
            QThread::usleep(500);
        }
        if (recording.waitForSpeechToEnd(1))
            return true;
    }
    return false;
}

// The voice modules of the server this program started: the children of its child.
void killOwnVoiceModules()
{
    QProcess servers;
    servers.start(QStringLiteral("pgrep"), {QStringLiteral("-P"), QString::number(::getpid()), QStringLiteral("speech-dispatch")});
    servers.waitForFinished(5000);
    for (const QByteArray& server : servers.readAllStandardOutput().split('\n')) {
        if (!server.isEmpty())
            QProcess::execute(QStringLiteral("pkill"), {QStringLiteral("-KILL"), QStringLiteral("-P"), QString::fromLatin1(server)});
    }
}

// Where on the recording's time line the stop happens: once the recorder has attached
// to the sink, and what it has is read in.
int startedRecording(SinkRecording& recording)
{
    recording.start();
    while (recording.recordedMs() < 300)
        recording.audibleMs();
    return recording.recordedMs();
}

// Stop to the name heard, or reported as not spoken, after the voice module died.
std::optional<int> deadVoiceMs(TSpVoice& voice)
{
    killOwnVoiceModules();
    QSignalSpy failures(&voice, &SpeechOutput::failed);
    SinkRecording recording;
    const int stop = startedRecording(recording);
    QElapsedTimer clock;
    clock.start();
    voice.Speak(u"李四"_s, QString());
    while (clock.elapsed() < 60000) {
        QElapsedTimer slice;
        slice.start();
        while (slice.elapsed() < 20 && failures.isEmpty()) {
            QCoreApplication::processEvents();
            QThread::usleep(500);
        }
        if (!failures.isEmpty())
            return int(clock.elapsed());
        if (recording.firstAudibleMs() >= 0)
            return recording.firstAudibleMs() - stop;
    }
    return std::nullopt;
}

// Every core kept busy by a process of its own while this lives.
class Load {
public:
    explicit Load(bool on)
    {
        for (long core = 0; on && core < ::sysconf(_SC_NPROCESSORS_ONLN); ++core) {
            const pid_t child = ::fork();
            if (child == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (child > 0)
                children.push_back(child);
        }
    }
    ~Load()
    {
        for (const pid_t child : children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

private:
    std::vector<pid_t> children;
};

// The first name of a new voice, which starts its own server: stop to first sound,
// or nothing when it was reported instead.
std::optional<int> coldFirstNameMs(bool loaded)
{
    const Load load(loaded);
    TSpVoice voice;
    QSignalSpy failures(&voice, &SpeechOutput::failed);
    SinkRecording recording;
    const int stop = startedRecording(recording);
    voice.Speak(u"李四"_s, QString());
    if (!heardPromptly(recording, 30000) || !failures.isEmpty())
        return std::nullopt;
    return recording.firstAudibleMs() - stop;
}

void printFigures(const char* what, std::vector<int> ms, int runs)
{
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        std::printf("%s: none of %d runs was heard\n", what, runs);
        return;
    }
    std::printf("%s over %zu of %d runs: median %d ms, best %d ms, worst %d ms\n", what, ms.size(), runs,
                ms[ms.size() / 2], ms.front(), ms.back());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (!SinkRecording::available()) {
        std::puts("no PulseAudio server with the rollcall_test sink");
        return 1;
    }
    for (const bool loaded : {false, true}) {
        std::vector<int> cold;
        constexpr int Runs = 5;
        for (int run = 0; run < Runs; ++run) {
            if (const std::optional<int> ms = coldFirstNameMs(loaded))
                cold.push_back(*ms);
        }
        printFigures(loaded ? "first name on a cold server of its own, every core busy"
                            : "first name on a cold server of its own, idle machine",
                     cold, Runs);
    }
    TSpVoice voice;
    {
        // Start the server and warm it up; the measured runs find it running.
        SinkRecording warmUp;
        warmUp.start();
        voice.Speak(u"张三"_s, QString());
        heardPromptly(warmUp, 15000);
    }

    std::vector<int> latencies;
    for (int run = 0; run < 10; ++run) {
        SinkRecording recording;
        const int stop = startedRecording(recording);
        voice.Speak(u"李四"_s, QString());
        if (!heardPromptly(recording, 15000))
            continue;
        latencies.push_back(recording.firstAudibleMs() - stop);
    }
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty())
        return 1;
    std::printf("stop to first audible sample over %zu runs: median %d ms, best %d ms, worst %d ms\n",
                latencies.size(), latencies[latencies.size() / 2], latencies.front(), latencies.back());

    std::vector<int> deadVoice;
    for (int run = 0; run < 5; ++run) {
        // A working server of its own, then its voice module killed.
        SinkRecording warm;
        warm.start();
        voice.Speak(u"张三"_s, QString());
        heardPromptly(warm, 20000);
        if (const std::optional<int> ms = deadVoiceMs(voice))
            deadVoice.push_back(*ms);
    }
    std::sort(deadVoice.begin(), deadVoice.end());
    if (deadVoice.empty())
        return 1;
    std::printf("voice module killed, stop to the name heard or reported over %zu runs: median %d ms, best %d ms, "
                "worst %d ms\n",
                deadVoice.size(), deadVoice[deadVoice.size() / 2], deadVoice.front(), deadVoice.back());
}
