#pragma once

#include "speech/SpeechOutput.h"

#include <QStringList>

// Stands in for the speech synthesiser and notes every call, in order.
class RecordingSpeech final : public SpeechOutput {
public:
    explicit RecordingSpeech(QStringList& calls) : calls(calls) {}

    void SetVolume(int volume) override { calls << QStringLiteral("volume %1").arg(volume); }
    void SetRate(int rate) override { calls << QStringLiteral("rate %1").arg(rate); }
    void Speak(const QString& name, const QString& reading) override
    {
        calls << (reading.isEmpty() ? QStringLiteral("speak ") + name
                                    : QStringLiteral("speak ") + name + QStringLiteral(" as ") + reading);
    }

private:
    QStringList& calls;
};
