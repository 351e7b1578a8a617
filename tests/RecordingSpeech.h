#pragma once

#include "SpeechOutput.h"

#include <QStringList>

// Stands in for the speech synthesiser and notes every call, in order.
class RecordingSpeech final : public SpeechOutput {
public:
    explicit RecordingSpeech(QStringList& calls) : calls(calls) {}

    void SetVolume(int volume) override { calls << u"volume %1"_qs.arg(volume); }
    void SetRate(int rate) override { calls << u"rate %1"_qs.arg(rate); }
    void Speak(const QString& text) override { calls << u"speak %1"_qs.arg(text); }

private:
    QStringList& calls;
};
