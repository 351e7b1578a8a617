#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// How alike two recordings of speech sound: what a test uses to tell WHAT was said,
// not only that something was. Recordings are 16 kHz mono signed 16-bit samples.
namespace SpeechSimilarity {

inline constexpr int SampleRate = 16000;
using Samples = std::vector<std::int16_t>;

// Samples from raw signed 16-bit little-endian PCM (what parec writes).
Samples fromPcm(const QByteArray& pcm);

// The samples from the first to the last audible 10 ms window (within 35 dB of the
// loudest); nothing when none is.
Samples trimmed(const Samples& samples);

// How much of an utterance is voiced: its 10 ms windows within 35 dB of the loudest,
// and the stretches of them that silences of 150 ms or more part. A name broken off
// and said again is longer than the name, and mostly comes in one stretch more.
struct Voicing {
    int voicedMs = 0;
    int stretches = 0;
};
Voicing voicing(const Samples& samples);

// Per 10 ms (25 ms windows): the log energies in 40 mel bands from 60 Hz to 7600 Hz,
// less their mean over the utterance, so that loudness and a steady colouring of the
// sound (the channel) do not count; smoothed to 13 cepstral coefficients (a discrete
// cosine transform across the bands), which keep the shape of the spectrum, that is
// which sound is said, and drop the harmonics of the voice's pitch.
std::vector<std::vector<float>> features(const Samples& samples);

// Dynamic time warping of the two utterances' features (each trimmed of silence
// first): the mean Euclidean distance between aligned frames along the best path,
// so that one said faster or slower than the other still matches. 0 for identical
// sound; a negative value when either has no sound.
double distance(const Samples& a, const Samples& b);

// The samples of a 16-bit PCM mono WAVE file, resampled to SampleRate; nothing, and
// the reason in *error, when it is not one.
std::optional<Samples> fromWave(const QByteArray& wave, QString* error = nullptr);

// The text as espeak-ng itself says it with the given voice (espeak-ng -v VOICE),
// resampled to SampleRate. Nothing, and the reason in *error, when espeak-ng fails.
std::optional<Samples> espeakRendering(const QString& voice, const QString& text, QString* error = nullptr);

// Windowed-sinc resampling of mono samples from one rate to another.
Samples resampled(const Samples& samples, int fromRate, int toRate);

} // namespace SpeechSimilarity
