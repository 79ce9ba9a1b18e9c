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
        Instant,  // over ALSA's null device: takes everything at once, never plays
        RealTime, // over a sink that plays at a sound card's pace
        Missing,  // no device at all, as on a server
    };
    // onlyRate: the device takes this rate and no other (RealTime only).
    explicit TestSoundDevice(Pace pace, int onlyRate = 0);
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
