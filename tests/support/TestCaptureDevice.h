#pragma once
// A sound input of the test's own: an ALSA configuration in the test's home
// whose "default" capture device delivers the samples of a raw file at a
// sound card's pace, then silence (support/alsa/ClockedSource.cpp), through
// ALSA's plug layer so that any format can be asked for. Or no input at
// all. Active from construction to destruction.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace zevlo::test {

class TestCaptureDevice {
public:
    // Input samples (interleaved 16-bit) of `channels` at `rate`.
    TestCaptureDevice(const std::vector<std::int16_t>& samples, int rate, int channels);
    // No input device at all.
    TestCaptureDevice();
    ~TestCaptureDevice();
    TestCaptureDevice(const TestCaptureDevice&) = delete;
    TestCaptureDevice& operator=(const TestCaptureDevice&) = delete;

    // The ALSA_CONFIG_PATH value in force (for child processes).
    QByteArray configPath() const { return path_; }

    // A sine of `hz` at `amplitude` (of full scale) for `seconds`, then
    // `silence` seconds of zeros; the same on every channel.
    static std::vector<std::int16_t> ToneThenSilence(int rate, int channels, double hz,
                                                     double amplitude, double seconds,
                                                     double silence);

private:
    void install(const QString& pcm);
    QByteArray path_;
    QByteArray previousConfigPath_;
    bool hadConfigPath_ = false;
};

} // namespace zevlo::test
