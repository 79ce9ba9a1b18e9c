#pragma once
// A sound card's playback stream, on ALSA. Interleaved PCM goes in, and the
// device tells how many frames have really been heard. Every wait is a
// timed poll that Flush and Close can cut short, so no call can hang on a
// stalled device.

#include <QString>

#include <cstdint>
#include <memory>

namespace zevlo {

class SoundDevice {
public:
    enum class SampleFormat { S16, S32, Float };

    struct Format {
        int rate = 0;
        int channels = 0;
        SampleFormat sample = SampleFormat::S16;
        int bytesPerFrame() const;
    };

    // The device named in the settings (HKCU "Software\Zevlo\Playback",
    // string "SoundDevice"), else "default" so that PulseAudio and PipeWire
    // are reached through their ALSA plugins.
    static QString ConfiguredDeviceName();

    // Opens the device for playback; null with the reason (in German) when
    // there is none.
    static std::unique_ptr<SoundDevice> Open(const QString& name, QString& reason);
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Sets the stream up as near to wanted as the device allows (ALSA's own
    // resampling stays off: the caller converts to what is granted).
    // bufferMs is the latency asked for.
    bool Configure(const Format& wanted, Format& granted, QString& reason, int bufferMs = 200);
    const Format& format() const;

    // A number that changes with every Flush; a Write started for another
    // generation returns false at once.
    std::uint64_t Generation() const;
    // Writes frames; blocks while the buffer is full. False when a Flush
    // (or a Flush before the call, by generation) or Close cut it short, or
    // the device is lost.
    bool Write(const void* data, std::int64_t frames, std::uint64_t generation);
    // Frames heard since Configure or the last Flush; never goes back.
    std::int64_t PlayedFrames() const;
    // Frames written since Configure or the last Flush.
    std::int64_t WrittenFrames() const;
    void SetPaused(bool paused);
    void Flush();
    // Returns once everything written has been heard, or a Flush or Close came.
    void Drain();
    void Close();
    // The device failed for good (unplugged, its sound server gone): writes
    // fail and the count stands where it was last read.
    bool Lost() const;

    // For tests: behave as a device without pause support (the stream is
    // stopped and what was not yet heard is written again on resume).
    void SetPauseSupportedForTest(bool supported);
    bool PauseSupported() const;

private:
    struct State;
    explicit SoundDevice(std::unique_ptr<State> state);
    std::unique_ptr<State> d_;
};

} // namespace zevlo
