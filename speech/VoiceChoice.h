#pragma once

#include <QByteArrayList>
#include <QList>
#include <QString>

#include <optional>

struct SynthesisVoice {
    QString name;
    QString language;
    bool operator==(const SynthesisVoice&) const = default;
};

// Whether the text has Chinese characters, which only a Mandarin voice says right.
bool containsHan(const QString& text);

// A stretch of a name for one voice.
struct VoiceRun {
    QString text;
    bool mandarin = false;
    bool operator==(const VoiceRun&) const = default;
};
// The name cut where it changes between Latin letters and Chinese characters
// ("Alice 李": "Alice", then "李"), so that each part is said by the voice of its
// language; what is neither (spaces, digits, signs) stays with the part before it.
QList<VoiceRun> voiceRuns(const QString& text);

// The voice for Chinese names among those a server lists ("name\tlanguage\tvariant"
// lines): espeak-ng's pinyin voice, which reads characters as Mandarin, or another
// Mandarin voice. Never one that reads its pinyin out as English: espeak-ng's plain
// "cmn" voice says 李四 as "li three si four".
std::optional<SynthesisVoice> mandarinVoice(const QByteArrayList& voices);
