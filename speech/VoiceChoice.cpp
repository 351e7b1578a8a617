#include "speech/VoiceChoice.h"

using namespace Qt::StringLiterals;

namespace {

bool isMandarin(const QString& language)
{
    const QString code = language.toLower();
    if (code.startsWith(u"yue") || code.startsWith(u"zh-yue") || code.startsWith(u"zh-hk"))
        return false;
    return code == u"zh" || code.startsWith(u"zh-") || code == u"cmn" || code.startsWith(u"cmn-");
}

} // namespace

bool containsHan(const QString& text)
{
    for (const uint codePoint : text.toUcs4()) {
        if (QChar::script(codePoint) == QChar::Script_Han)
            return true;
    }
    return false;
}

QList<VoiceRun> voiceRuns(const QString& text)
{
    QList<VoiceRun> runs;
    // Whether the last run has a letter or character yet, which sets its voice.
    bool set = false;
    for (const uint codePoint : text.toUcs4()) {
        const QChar::Script script = QChar::script(codePoint);
        const bool han = script == QChar::Script_Han;
        const bool setting = han || script == QChar::Script_Latin;
        if (runs.isEmpty() || (setting && set && runs.last().mandarin != han)) {
            runs.append(VoiceRun{});
            set = false;
        }
        if (setting && !set) {
            runs.last().mandarin = han;
            set = true;
        }
        runs.last().text += QStringView(QChar::fromUcs4(char32_t(codePoint)));
    }
    for (VoiceRun& run : runs)
        run.text = run.text.trimmed();
    runs.removeIf([](const VoiceRun& run) { return run.text.isEmpty(); });
    return runs;
}

std::optional<SynthesisVoice> mandarinVoice(const QByteArrayList& voices)
{
    std::optional<SynthesisVoice> other;
    for (const QByteArray& line : voices) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 2)
            continue;
        const SynthesisVoice voice{QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1])};
        const QString variant = fields.size() > 2 ? QString::fromUtf8(fields[2]) : QString();
        // Variants of a voice ("+Annie") change its sound, not what it reads.
        if (!variant.isEmpty() && variant != u"none")
            continue;
        if (voice.language.compare(u"cmn-latn-pinyin", Qt::CaseInsensitive) == 0)
            return voice;
        if (!other && isMandarin(voice.language) && !voice.name.contains(u"latin as English", Qt::CaseInsensitive))
            other = voice;
    }
    return other;
}
