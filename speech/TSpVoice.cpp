#include "speech/TSpVoice.h"

#include "speech/SpeechMessages.h"
#include "speech/SurnameReadings.h"
#include "speech/VoiceChoice.h"

namespace {

// A name whose server went away is handed to the next one; not for ever.
constexpr int HandOversPerName = 3;
// Longer than any name; the list allows lines of megabytes, which no voice should read out.
constexpr qsizetype LongestSpoken = 200;

} // namespace

TSpVoice::TSpVoice(Connecting connecting, Speech::Bounds bounds, QObject* parent)
    : SpeechOutput(parent), connectingAllowed(connecting == Connecting::AtFirstCall),
      losses(this), names(bounds.beginShared, bounds.end, this), link(bounds, this)
{
    connect(&losses, &LossReport::told, this, &SpeechOutput::failed);

    connect(&names, &NameHandOver::lost, &losses, &LossReport::tell);
    connect(&names, &NameHandOver::begun, this, [this] {
        if (const std::optional<std::chrono::milliseconds> bound = link.nameBegun())
            names.setBeginBound(*bound);
    });
    connect(&names, &NameHandOver::overdue, &link, &ServerLink::nameOverdue);

    connect(&link, &ServerLink::opened, &names, &NameHandOver::attach);
    connect(&link, &ServerLink::ready, this, &TSpVoice::pump);
    connect(&link, &ServerLink::event, this,
            [this](int code, quint64 message) { names.take(code, message, !waiting.empty()); });
    connect(&link, &ServerLink::settingRefused, this,
            [this](const QString& reason) { giveUpQuietlyAfterFirst(LossReport::Lasting::Refusal, reason); });
    connect(&link, &ServerLink::dummyVoiceFound, this, [this] { link.onlyDummyVoice(names.voiceIsDummy()); });
    connect(&link, &ServerLink::voiceWorks, this, [this] {
        losses.clear(LossReport::Lasting::Refusal);
        names.voiceWorks();
    });
    connect(&link, &ServerLink::connectionLost, this, &TSpVoice::retakeUnfinished);
    connect(&link, &ServerLink::resume, this, &TSpVoice::pump);
    connect(&link, &ServerLink::givingUp, this, &TSpVoice::giveUp);
    connect(&link, &ServerLink::lastingFault, this, &TSpVoice::giveUpQuietlyAfterFirst);
}

void TSpVoice::allowConnecting()
{
    connectingAllowed = true;
    pump();
}

void TSpVoice::SetVolume(int value)
{
    link.setVolume(value);
    pump();
}

void TSpVoice::SetRate(int value)
{
    link.setRate(value);
    pump();
}

void TSpVoice::Speak(const QString& name, const QString& reading)
{
    if (name.isEmpty())
        return;
    ++stops;
    if (!reading.isEmpty()) {
        // The teacher's reading is said whole, by the voice the name itself calls for.
        waiting.push_back({name, reading.left(LongestSpoken), containsHan(name) || containsHan(reading), 0, stops});
    } else {
        for (const VoiceRun& run : voiceRuns(withSurnameReading(name).left(LongestSpoken)))
            waiting.push_back({name, run.text, run.mandarin, 0, stops});
    }
    pump();
}

void TSpVoice::pump()
{
    if (!connectingAllowed)
        return;
    if (link.isReady()) {
        while (!waiting.empty()) {
            SpokenName name = std::move(waiting.front());
            waiting.pop_front();
            if (names.canSay(name))
                names.hand(std::move(name));
            else // Any other voice says a Chinese name wrong, or spells it out in English.
                losses.tellFirst(LossReport::Lasting::NoMandarinVoice, {name}, SpeechMessages::noMandarinVoice());
        }
        return;
    }
    if (link.idle() && (!waiting.empty() || link.settingsPending()))
        link.connectToServer();
}

void TSpVoice::retakeUnfinished()
{
    // Back to the front, in the order they were handed over.
    const QList<SpokenName> unfinished = names.takeAll();
    names.detach();
    QList<SpokenName> dropped;
    for (auto name = unfinished.rbegin(); name != unfinished.rend(); ++name) {
        if (name->handOvers < HandOversPerName)
            waiting.push_front(*name);
        else
            dropped.prepend(*name);
    }
    if (!dropped.isEmpty())
        losses.tell(dropped, SpeechMessages::wentAwayEachTime());
}

void TSpVoice::giveUp(const QString& reason, bool replaceOwnServer, const QList<SpokenName>& alsoLost)
{
    losses.tell(alsoLost + endAttempt(replaceOwnServer), reason);
}

void TSpVoice::giveUpQuietlyAfterFirst(LossReport::Lasting fault, const QString& reason)
{
    // Said when it costs a name: a start-up that only sets the volume has lost nothing.
    const bool costsAName = !waiting.empty() || !names.empty();
    const QList<SpokenName> lost = endAttempt(false);
    if (costsAName)
        losses.tellFirst(fault, lost, reason);
}

QList<SpokenName> TSpVoice::endAttempt(bool replaceOwnServer)
{
    QList<SpokenName> lost = names.takeAll();
    for (SpokenName& name : waiting)
        lost << std::move(name);
    waiting.clear();
    names.detach();
    link.end(replaceOwnServer);
    return lost;
}
