#pragma once

#include "tests/support/Requirement.h"

#include <QByteArray>
#include <QProcess>

// Records the test sound card's monitor (a PulseAudio null sink) and tells how much
// of the recording was speech.
class SinkRecording {
public:
    static constexpr int SampleRate = 16000;

    // False when there is no PulseAudio server with the test sink.
    static bool available();
    // For the main of a suite whose every case records real speech.
    static Requirement::Need testSink()
    {
        return {available(), "ROLLCALL_REQUIRE_SPEECH",
                "no PulseAudio server with the rollcall_test sink; scripts/test.sh starts one"};
    }
    // Names this session's sound server in PULSE_SERVER, so that it is still found
    // once a test moves XDG_RUNTIME_DIR; false when it cannot be asked.
    static bool pinSoundServer();
    // Gives this process a null sink of its own, which the speech servers it starts
    // from now on play into (PULSE_SINK) and its recordings record, so that test runs
    // side by side on one sound server never hear each other's names. It goes when
    // the process ends; one left by a process that was killed goes at the next call.
    // False when it cannot be made.
    static bool useOwnSink();

    bool start();
    // Waits until the recorder has attached to the sink and recorded a little: speech
    // that begins before that would be cut.
    bool waitUntilRecording(int timeoutMs);
    ~SinkRecording();

    // Waits until speech has been heard and then been silent for a while.
    bool waitForSpeechToEnd(int timeoutMs);
    // Milliseconds of the recording that carry sound, in 10 ms windows.
    int audibleMs();
    // Milliseconds recorded so far: a mark on the recording's own time line.
    int recordedMs();
    // Milliseconds from the start of the recording to the first audible window, or -1.
    int firstAudibleMs();
    // Everything recorded so far: signed 16-bit little-endian mono samples at SampleRate.
    QByteArray pcm();

private:
    void collect();

    QProcess recorder;
    QByteArray samples;
};

// Waits until speech has been heard and has ended, handling the caller's events
// meanwhile (where a speech client on that thread does its work).
bool heard(SinkRecording& recording, int timeoutMs);
