#pragma once
// A sound device of the test's own: an ALSA configuration in the test's
// home whose "default" device records what is played into a file (ALSA's
// file plugin, raw interleaved samples as the device was set up). Active
// from construction to destruction.

#include <QByteArray>
#include <QString>

namespace zevlo::test {

class TestSoundDevice {
public:
    enum class Pace {
        // Over ALSA's null device: it takes everything at once and reports
        // nothing queued, so the sound clock equals what was written and a
        // player paced by it runs as fast as it can. For checking samples.
        Instant,
        // Over a sink of ours (support/alsa/ClockedSink.cpp) that takes
        // samples at a sound card's pace, period by period, and runs dry as
        // a card does: the clock is real time. For playback tests.
        RealTime,
        // No device at all, as on a server: the silent stand-in plays.
        Missing,
    };
    // RealTime only: onlyRate, the device takes this rate and no other;
    // failAfterMs, it fails for good that long after it first started.
    explicit TestSoundDevice(Pace pace, int onlyRate = 0, int failAfterMs = 0);
    ~TestSoundDevice();
    TestSoundDevice(const TestSoundDevice&) = delete;
    TestSoundDevice& operator=(const TestSoundDevice&) = delete;

    // The recording; complete once the device has been closed.
    QString recordingPath() const { return recording_; }
    QByteArray recording() const;

private:
    QString recording_;
    QByteArray previousConfigPath_;
    bool hadConfigPath_ = false;
};

} // namespace zevlo::test
