#include "tests/support/SinkRecording.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// The sink the recordings record: the test sink, or this process's own.
QString& sinkName()
{
    static QString name = u"rollcall_test"_s;
    return name;
}

constexpr QLatin1StringView OwnSinkPrefix("rollcall_test_pid");

// pactl run to its end within a bound; its output, or nothing.
std::optional<QByteArray> pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(u"pactl"_s, arguments);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
        qWarning("pactl %s had not ended after 5 s, and was killed", qPrintable(arguments.join(u' ')));
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

QString& ownSinkModule()
{
    static QString module;
    return module;
}

void unloadOwnSink()
{
    if (!ownSinkModule().isEmpty())
        pactl({u"unload-module"_s, ownSinkModule()});
}

// The sinks of processes that were killed before they could take theirs away.
void unloadSinksOfEndedProcesses()
{
    const std::optional<QByteArray> modules = pactl({u"list"_s, u"short"_s, u"modules"_s});
    if (!modules)
        return;
    for (const QByteArray& line : modules->split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        const qsizetype at = line.indexOf("sink_name=" + QByteArray(OwnSinkPrefix.data()));
        if (fields.size() < 3 || at < 0)
            continue;
        bool numeric = false;
        const qint64 pid = line.mid(at + 10 + OwnSinkPrefix.size()).split(' ').first().toLongLong(&numeric);
        if (numeric && !QFile::exists(u"/proc/%1"_s.arg(pid)))
            pactl({u"unload-module"_s, QString::fromLatin1(fields[0])});
    }
}

} // namespace

bool SinkRecording::useOwnSink()
{
    unloadSinksOfEndedProcesses();
    const QString name = OwnSinkPrefix + QString::number(QCoreApplication::applicationPid());
    const std::optional<QByteArray> module = pactl({u"load-module"_s, u"module-null-sink"_s, u"sink_name="_s + name});
    if (!module)
        return false;
    ownSinkModule() = QString::fromLatin1(module->trimmed());
    qAddPostRoutine(unloadOwnSink);
    sinkName() = name;
    qputenv("PULSE_SINK", name.toLocal8Bit());
    return true;
}

bool SinkRecording::available()
{
    const std::optional<QByteArray> sinks = pactl({u"list"_s, u"short"_s, u"sinks"_s});
    return sinks && sinks->contains("rollcall_test");
}

bool SinkRecording::start()
{
    recorder.start(u"parec"_s, {u"-d"_s, sinkName() + u".monitor"_s,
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
    const std::optional<QByteArray> info = pactl({u"info"_s});
    if (!info)
        return false;
    for (const QByteArray& line : info->split('\n')) {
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
