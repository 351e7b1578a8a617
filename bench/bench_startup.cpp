// Process start to the window's first paint, with the voice on and with it off, side by
// side (alternating starts, 1,000 names, no speech server running before a start), and
// peak memory. Each start is a fresh process: this program runs itself as the child.
#include "app/FirstFrame.h"
#include "app/MainForm.h"
#include "bench/ClassList.h"
#include "tests/support/SpeechServers.h"
#include "speech/TSpVoice.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int Starts = 9;

// Seconds since the process was started, from the kernel's own record of it.
double secondsSinceProcessStart()
{
    std::ifstream statFile("/proc/self/stat");
    std::string line;
    std::getline(statFile, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field; // field 22 is the start time in clock ticks since boot
    const double started = std::stod(field) / double(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9 - started;
}

// One start, as the program starts: prints the time to the first paint and peak memory.
int startOnce(int argc, char* argv[], bool voice)
{
    QTemporaryDir directory;
    QDir::setCurrent(directory.path());
    writeClassList(1000);
    if (!writeFile(directory.filePath(u"Config.ini"_s), voice ? "[Convention]\nSpeak=1\n" : "[Convention]\nSpeak=0\n"))
        return 1;

    QApplication app(argc, argv);
    auto speech = std::make_unique<TSpVoice>(TSpVoice::Connecting::WhenAllowed);
    TSpVoice* SpVoice1 = speech.get();
    TForm1 form(std::move(speech), directory.path() + u'/');
    afterFirstFrame(&form, [SpVoice1] {
        std::printf("first paint %.1f\n", secondsSinceProcessStart() * 1000.0);
        SpVoice1->allowConnecting();
        QTimer::singleShot(0, qApp, &QApplication::quit);
    });
    form.show();
    app.exec();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.1f\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}

struct Start {
    double firstPaintMs = -1;
    double peakMb = -1;
};

Start measure(bool voice)
{
    // A runtime directory of its own: no speech server runs there before the start.
    QTemporaryDir runtime;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {u"--start"_s, voice ? u"on"_s : u"off"_s});
    child.waitForFinished(30000);
    Start start;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("first paint "))
            start.firstPaintMs = line.sliced(12).toDouble();
        else if (line.startsWith("peak memory "))
            start.peakMb = line.sliced(12).toDouble();
    }
    SpeechServers::killAll(runtime.path());
    return start;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::string(argv[1]) == "--start")
        return startOnce(argc, argv, std::string(argv[2]) == "on");

    QCoreApplication app(argc, argv);
    std::vector<double> on, off, memory;
    for (int i = 0; i < Starts; ++i) {
        const Start voiceOn = measure(true);
        const Start voiceOff = measure(false);
        on.push_back(voiceOn.firstPaintMs);
        off.push_back(voiceOff.firstPaintMs);
        memory.push_back(voiceOn.peakMb);
        std::printf("start %d: voice on %.0f ms, voice off %.0f ms\n", i + 1, voiceOn.firstPaintMs, voiceOff.firstPaintMs);
    }
    std::printf("start-up to first paint over %d starts each: median voice on %.0f ms, voice off %.0f ms\n", Starts,
                median(on), median(off));
    std::printf("peak memory with the voice on: median %.1f MB\n", median(memory));
}
