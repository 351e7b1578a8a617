#include "tests/support/SpeechSimilarity.h"

#include <QProcess>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>

using namespace Qt::StringLiterals;

namespace SpeechSimilarity {
namespace {

constexpr int FrameSamples = SampleRate * 25 / 1000; // 25 ms
constexpr int HopSamples = SampleRate / 100;         // 10 ms
constexpr int FftSize = 512;
constexpr int MelBands = 40;
constexpr double LowestHz = 60;
constexpr double HighestHz = 7600;
// Windows this far below the loudest are silence, at the ends of an utterance.
constexpr double SilenceBelowPeakDb = 35;
// A silence this long within a name parts two stretches of voice.
constexpr int GapMs = 150;
// Band energies are floored this far below the utterance's loudest, so that digital
// silence and faint noise look alike.
constexpr double FloorBelowPeakDb = 40;
// The log-mel spectrum is smoothed to its first cepstral coefficients: the shape of
// the spectrum (which sound is said) without the harmonics of the voice's pitch.
constexpr int Coefficients = 13;

double mel(double hz)
{
    return 2595.0 * std::log10(1.0 + hz / 700.0);
}

double hzOfMel(double m)
{
    return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0);
}

// In-place iterative radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>>& x)
{
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / double(length));
        for (std::size_t start = 0; start < n; start += length) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = x[start + k];
                const std::complex<double> odd = x[start + k + length / 2] * w;
                x[start + k] = even + odd;
                x[start + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
}

// Triangular mel filters over the FFT's bins: weights[band][bin].
const std::vector<std::vector<double>>& melFilters()
{
    static const std::vector<std::vector<double>> filters = [] {
        std::vector<double> edges(MelBands + 2);
        for (int i = 0; i < MelBands + 2; ++i)
            edges[i] = hzOfMel(mel(LowestHz) + (mel(HighestHz) - mel(LowestHz)) * i / (MelBands + 1));
        std::vector<std::vector<double>> weights(MelBands, std::vector<double>(FftSize / 2 + 1, 0.0));
        for (int band = 0; band < MelBands; ++band) {
            for (int bin = 0; bin <= FftSize / 2; ++bin) {
                const double hz = double(bin) * SampleRate / FftSize;
                const double rising = (hz - edges[band]) / (edges[band + 1] - edges[band]);
                const double falling = (edges[band + 2] - hz) / (edges[band + 2] - edges[band + 1]);
                weights[band][bin] = std::max(0.0, std::min(rising, falling));
            }
        }
        return weights;
    }();
    return filters;
}

// Loudness (mean square) of each 10 ms window.
std::vector<double> windowPowers(const Samples& samples)
{
    std::vector<double> powers;
    for (std::size_t start = 0; start + HopSamples <= samples.size(); start += HopSamples) {
        double sum = 0;
        for (std::size_t i = start; i < start + HopSamples; ++i)
            sum += double(samples[i]) * samples[i];
        powers.push_back(sum / HopSamples);
    }
    return powers;
}

// Windows at or below this power are silence.
double silenceThreshold(const std::vector<double>& powers)
{
    const double peak = *std::max_element(powers.begin(), powers.end());
    return std::max(peak * std::pow(10.0, -SilenceBelowPeakDb / 10), 1.0);
}

// A RIFF WAVE file's 16-bit PCM samples and their rate. espeak-ng writing to a pipe
// cannot go back to fill in the sizes, so the data chunk runs to the end of the file.
std::optional<std::pair<Samples, int>> parseWave(const QByteArray& wave, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const auto u16 = [&](qsizetype at) { return quint16(quint8(wave[at]) | quint8(wave[at + 1]) << 8); };
    const auto u32 = [&](qsizetype at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    if (wave.size() < 12 || !wave.startsWith("RIFF") || wave.mid(8, 4) != "WAVE")
        return fail(u"not a WAVE file (%1 bytes)"_s.arg(wave.size()));
    int rate = 0;
    for (qsizetype at = 12; at + 8 <= wave.size();) {
        const QByteArray id = wave.mid(at, 4);
        const qsizetype size = u32(at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            if (body + 16 > wave.size() || u16(body) != 1 || u16(body + 2) != 1 || u16(body + 14) != 16)
                return fail(u"not 16-bit mono PCM"_s);
            rate = int(u32(body + 4));
        } else if (id == "data") {
            if (rate <= 0)
                return fail(u"no format before the data"_s);
            const qsizetype bytes = std::min<qsizetype>(size, wave.size() - body) / 2 * 2;
            Samples samples(std::size_t(bytes / 2));
            std::memcpy(samples.data(), wave.constData() + body, std::size_t(bytes));
            return std::pair{std::move(samples), rate};
        }
        at = body + size + (size & 1);
    }
    return fail(u"no data chunk"_s);
}

} // namespace

Samples fromPcm(const QByteArray& pcm)
{
    Samples samples(std::size_t(pcm.size() / 2));
    std::memcpy(samples.data(), pcm.constData(), samples.size() * 2);
    return samples;
}

Voicing voicing(const Samples& samples)
{
    const std::vector<double> powers = windowPowers(samples);
    if (powers.empty())
        return {};
    const double threshold = silenceThreshold(powers);
    Voicing result;
    int silentWindows = 0;
    bool inStretch = false;
    for (const double power : powers) {
        if (power <= threshold) {
            ++silentWindows;
            if (silentWindows * 10 >= GapMs)
                inStretch = false;
            continue;
        }
        silentWindows = 0;
        result.voicedMs += 10;
        if (!inStretch)
            ++result.stretches;
        inStretch = true;
    }
    return result;
}

Samples trimmed(const Samples& samples)
{
    const std::vector<double> powers = windowPowers(samples);
    if (powers.empty())
        return {};
    const double threshold = silenceThreshold(powers);
    const auto audible = [&](double power) { return power > threshold; };
    const auto first = std::find_if(powers.begin(), powers.end(), audible);
    if (first == powers.end())
        return {};
    const auto last = std::find_if(powers.rbegin(), powers.rend(), audible);
    const auto begin = std::size_t(first - powers.begin()) * HopSamples;
    const auto end = std::size_t(powers.rend() - last) * HopSamples;
    return Samples(samples.begin() + std::ptrdiff_t(begin), samples.begin() + std::ptrdiff_t(end));
}

std::vector<std::vector<float>> features(const Samples& samples)
{
    const auto& filters = melFilters();
    std::vector<double> window(FrameSamples);
    for (int i = 0; i < FrameSamples; ++i)
        window[i] = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (FrameSamples - 1));

    std::vector<std::vector<double>> energies;
    std::vector<std::complex<double>> spectrum(FftSize);
    for (std::size_t start = 0; start + FrameSamples <= samples.size(); start += HopSamples) {
        std::fill(spectrum.begin(), spectrum.end(), 0.0);
        for (int i = 0; i < FrameSamples; ++i) {
            // Pre-emphasis lifts the weaker upper formants.
            const double previous = start + i > 0 ? samples[start + i - 1] : 0.0;
            spectrum[i] = (samples[start + i] - 0.97 * previous) / 32768.0 * window[i];
        }
        fft(spectrum);
        std::vector<double> bands(MelBands, 0.0);
        for (int band = 0; band < MelBands; ++band) {
            for (int bin = 0; bin <= FftSize / 2; ++bin)
                bands[band] += filters[band][bin] * std::norm(spectrum[bin]);
        }
        energies.push_back(std::move(bands));
    }
    if (energies.empty())
        return {};

    double peak = 0;
    for (const auto& frame : energies)
        peak = std::max(peak, *std::max_element(frame.begin(), frame.end()));
    const double floor = std::max(peak * std::pow(10.0, -FloorBelowPeakDb / 10), std::numeric_limits<double>::min());

    // Log energies less their mean over the utterance, as cepstral coefficients 1..13.
    std::vector<std::vector<double>> logMel(energies.size(), std::vector<double>(MelBands));
    std::vector<double> mean(MelBands, 0.0);
    for (std::size_t f = 0; f < energies.size(); ++f) {
        for (int band = 0; band < MelBands; ++band) {
            logMel[f][band] = std::log(std::max(energies[f][band], floor));
            mean[band] += logMel[f][band] / double(energies.size());
        }
    }
    std::vector<std::vector<float>> coefficients(energies.size(), std::vector<float>(Coefficients));
    for (std::size_t f = 0; f < energies.size(); ++f) {
        for (int k = 1; k <= Coefficients; ++k) {
            double sum = 0;
            for (int band = 0; band < MelBands; ++band)
                sum += (logMel[f][band] - mean[band]) * std::cos(std::numbers::pi * k * (band + 0.5) / MelBands);
            coefficients[f][k - 1] = float(sum * std::sqrt(2.0 / MelBands));
        }
    }
    return coefficients;
}

double distance(const Samples& a, const Samples& b)
{
    const auto x = features(trimmed(a));
    const auto y = features(trimmed(b));
    if (x.empty() || y.empty())
        return -1;
    const std::size_t n = x.size();
    const std::size_t m = y.size();
    const auto cost = [&](std::size_t i, std::size_t j) {
        double sum = 0;
        for (int k = 0; k < Coefficients; ++k) {
            const double d = double(x[i][k]) - y[j][k];
            sum += d * d;
        }
        return std::sqrt(sum);
    };
    // Accumulated cost and the length of the path that reached each cell, two rows at a time.
    constexpr double Infinite = std::numeric_limits<double>::infinity();
    std::vector<double> previousTotal(m + 1, Infinite), total(m + 1, Infinite);
    std::vector<int> previousLength(m + 1, 0), length(m + 1, 0);
    previousTotal[0] = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        total[0] = Infinite;
        for (std::size_t j = 1; j <= m; ++j) {
            // From the diagonal, from above (a frame of x repeated), from the left.
            double best = previousTotal[j - 1];
            int steps = previousLength[j - 1];
            if (previousTotal[j] < best) {
                best = previousTotal[j];
                steps = previousLength[j];
            }
            if (total[j - 1] < best) {
                best = total[j - 1];
                steps = length[j - 1];
            }
            total[j] = best + cost(i - 1, j - 1);
            length[j] = steps + 1;
        }
        std::swap(total, previousTotal);
        std::swap(length, previousLength);
    }
    return previousTotal[m] / previousLength[m];
}

Samples resampled(const Samples& samples, int fromRate, int toRate)
{
    if (fromRate == toRate || samples.empty())
        return samples;
    // Low-pass below the lower of the two Nyquist frequencies, Hann-windowed sinc.
    constexpr int HalfTaps = 32;
    const double cutoff = 0.45 * std::min(fromRate, toRate) / fromRate; // cycles per input sample
    const double ratio = double(fromRate) / toRate;
    const auto count = std::size_t(double(samples.size()) / ratio);
    Samples out(count);
    for (std::size_t n = 0; n < count; ++n) {
        const double t = double(n) * ratio;
        const auto centre = std::int64_t(std::floor(t));
        double sum = 0;
        for (std::int64_t k = centre - HalfTaps + 1; k <= centre + HalfTaps; ++k) {
            if (k < 0 || k >= std::int64_t(samples.size()))
                continue;
            const double x = t - double(k);
            const double sinc = x == 0 ? 1.0 : std::sin(2 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x) / (2 * cutoff);
            const double hann = 0.5 + 0.5 * std::cos(std::numbers::pi * x / HalfTaps);
            sum += samples[std::size_t(k)] * 2 * cutoff * sinc * hann;
        }
        out[n] = std::int16_t(std::clamp(std::lround(sum), -32768L, 32767L));
    }
    return out;
}

std::optional<Samples> fromWave(const QByteArray& wave, QString* error)
{
    const auto parsed = parseWave(wave, error);
    if (!parsed)
        return std::nullopt;
    return resampled(parsed->first, parsed->second, SampleRate);
}

std::optional<Samples> espeakRendering(const QString& voice, const QString& text, QString* error)
{
    // The text goes through standard input, where nothing can be taken for an option.
    QProcess espeak;
    espeak.start(u"espeak-ng"_s, {u"-v"_s, voice, u"--stdout"_s});
    if (!espeak.waitForStarted(10000)) {
        if (error)
            *error = u"espeak-ng could not be started: %1"_s.arg(espeak.errorString());
        return std::nullopt;
    }
    espeak.write(text.toUtf8() + '\n');
    espeak.closeWriteChannel();
    if (!espeak.waitForFinished(60000)) {
        espeak.kill();
        espeak.waitForFinished(5000);
        if (error)
            *error = u"espeak-ng -v %1 had not ended after 60 s, and was killed"_s.arg(voice);
        return std::nullopt;
    }
    if (espeak.exitStatus() != QProcess::NormalExit || espeak.exitCode() != 0) {
        if (error)
            *error = u"espeak-ng -v %1 failed: %2"_s.arg(voice, QString::fromLocal8Bit(espeak.readAllStandardError()));
        return std::nullopt;
    }
    QString why;
    std::optional<Samples> samples = fromWave(espeak.readAllStandardOutput(), &why);
    if (!samples && error)
        *error = u"espeak-ng -v %1 wrote no sound: %2"_s.arg(voice, why);
    return samples;
}

} // namespace SpeechSimilarity
