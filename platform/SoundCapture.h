#pragma once
// A sound card's capture stream, on ALSA: interleaved float samples (full
// scale 1.0) of the rate and channel count asked for; ALSA's plug layer
// converts from what the card delivers. Reads wait for data at most a given
// time, so the caller can look at its stop request in between; overruns
// are recovered on the spot and counted.

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

namespace zevlo {

class SoundCapture {
public:
    // The device named in the settings (HKCU "Software\Zevlo\Recording",
    // string "SoundDevice"), else "default" so that PulseAudio and PipeWire
    // inputs are reached through their ALSA plugins.
    static QString ConfiguredDeviceName();
    // Input device n: 0 is the configured device, n > 0 the card n - 1.
    static QString DeviceNameForIndex(int index);

    // Null with the reason (in German) when the device cannot be opened for
    // this format.
    static std::unique_ptr<SoundCapture> Open(const QString& name, int rate, int channels,
                                              QString& reason);
    ~SoundCapture();
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    int rate() const;
    int channels() const;

    bool Start(QString& reason);
    void Stop();
    // Reads at most `frames` frames into `samples`; waits up to timeoutMs
    // for the first. The frames read (0 when none came in time), or -1
    // when the device failed for good.
    std::int64_t Read(float* samples, std::int64_t frames, int timeoutMs);
    // Overruns seen (and recovered) since Open.
    int Overruns() const;

private:
    struct State;
    explicit SoundCapture(std::unique_ptr<State> state);
    std::unique_ptr<State> d_;
};

} // namespace zevlo
