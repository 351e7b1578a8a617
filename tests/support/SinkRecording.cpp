#include "tests/support/SinkRecording.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int WindowSamples = SinkRecording::SampleRate / 100;
constexpr int Threshold = 300;
constexpr int SilenceAfterSpeechMs = 1200;

std::vector<bool> audibleWindows(const QByteArray& bytes)
{
    std::vector<bool> windows;
    const auto count = bytes.size() / 2;
    for (qsizetype start = 0; start + WindowSamples <= count; start += WindowSamples) {
        bool loud = false;
        for (qsizetype i = start; i < start + WindowSamples && !loud; ++i) {
            std::int16_t sample;
            std::memcpy(&sample, bytes.constData() + i * 2, 2);
            loud = std::abs(int(sample)) > Threshold;
        }
        windows.push_back(loud);
    }
    return windows;
}

} // namespace

bool SinkRecording::available()
{
    QProcess pactl;
    pactl.start(u"pactl"_s, {u"list"_s, u"short"_s, u"sinks"_s});
    return pactl.waitForFinished(5000) && pactl.exitCode() == 0 && pactl.readAll().contains("rollcall_test");
}

bool SinkRecording::start()
{
    recorder.start(u"parec"_s, {u"-d"_s, QString::fromLatin1(SinkMonitor),
                                             u"--raw"_s, u"--format=s16le"_s,
                                             u"--rate=%1"_s.arg(SampleRate), u"--channels=1"_s,
                                             u"--latency-msec=10"_s});
    return recorder.waitForStarted(5000);
}

bool SinkRecording::waitUntilRecording(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (recordedMs() < 100) {
        if (clock.elapsed() > timeoutMs || recorder.state() != QProcess::Running)
            return false;
        collect();
    }
    return true;
}

SinkRecording::~SinkRecording()
{
    recorder.kill();
    recorder.waitForFinished(2000);
}

void SinkRecording::collect()
{
    recorder.waitForReadyRead(50);
    samples += recorder.readAllStandardOutput();
}

bool SinkRecording::waitForSpeechToEnd(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        collect();
        const std::vector<bool> windows = audibleWindows(samples);
        const auto lastLoud = std::find(windows.rbegin(), windows.rend(), true);
        if (lastLoud != windows.rend() && std::distance(windows.rbegin(), lastLoud) * 10 >= SilenceAfterSpeechMs)
            return true;
    }
    return false;
}

int SinkRecording::audibleMs()
{
    collect();
    const std::vector<bool> windows = audibleWindows(samples);
    return int(std::count(windows.begin(), windows.end(), true)) * 10;
}

int SinkRecording::recordedMs()
{
    // What an earlier wait read ahead, and what has come since.
    samples += recorder.readAllStandardOutput();
    while (recorder.waitForReadyRead(0))
        samples += recorder.readAllStandardOutput();
    return int(samples.size() / 2 * 1000 / SampleRate);
}

int SinkRecording::firstAudibleMs()
{
    const std::vector<bool> windows = audibleWindows(samples);
    const auto first = std::find(windows.begin(), windows.end(), true);
    return first == windows.end() ? -1 : int(std::distance(windows.begin(), first)) * 10;
}

QByteArray SinkRecording::pcm()
{
    recordedMs();
    return samples;
}

bool SinkRecording::pinSoundServer()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    if (!pactl.waitForFinished(5000))
        return false;
    for (const QByteArray& line : pactl.readAllStandardOutput().split('\n')) {
        if (line.startsWith("Server String: "))
            qputenv("PULSE_SERVER", line.sliced(15));
    }
    return qEnvironmentVariableIsSet("PULSE_SERVER");
}

bool heard(SinkRecording& recording, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (recording.waitForSpeechToEnd(100))
            return true;
        QCoreApplication::processEvents();
    }
    return false;
}
