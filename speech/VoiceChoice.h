#pragma once

#include <QByteArrayList>
#include <QString>

#include <optional>

struct SynthesisVoice {
    QString name;
    QString language;
    bool operator==(const SynthesisVoice&) const = default;
};

// Whether the text has Chinese characters, which only a Mandarin voice says right.
bool containsHan(const QString& text);

// The voice for Chinese names among those a server lists ("name\tlanguage\tvariant"
// lines): espeak-ng's pinyin voice, which reads characters as Mandarin, or another
// Mandarin voice. Never one that reads its pinyin out as English: espeak-ng's plain
// "cmn" voice says 李四 as "li three si four".
std::optional<SynthesisVoice> mandarinVoice(const QByteArrayList& voices);
