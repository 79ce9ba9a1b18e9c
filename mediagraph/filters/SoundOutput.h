#pragma once
// The sound outputs behind ISoundOutput: one on a sound device, converting
// whatever PCM arrives to what the device granted, and the silent stand-in
// that discards sound at the pace it would have played.

#include "mediagraph/PlaybackOutputs.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace zevlo {

class SoundDevice;

// Plays through an opened sound device.
std::unique_ptr<ISoundOutput> MakeDeviceSoundOutput(std::unique_ptr<SoundDevice> device);

// Takes samples in real time and plays none: a steady clock and a buffer of
// bufferMs, as a sound card would, so Write blocks while it is full.
class SilentSoundOutput final : public ISoundOutput {
public:
    explicit SilentSoundOutput(int bufferMs = 200) : bufferMs_(bufferMs) {}

    bool Configure(int sampleRate, int channels, int avSampleFormat, QString& reason) override;
    bool Write(const AVFrame* frame) override;
    int64_t PlayedSamples() const override;
    void SetPaused(bool paused) override;
    void Flush() override;
    void Drain() override;
    void Close() override;
    bool HasDevice() const override { return false; }

private:
    using Clock = std::chrono::steady_clock;
    int64_t playedLocked(Clock::time_point now) const;
    void settleLocked(Clock::time_point now);
    // When the queue will have played down to `queued` samples.
    Clock::time_point whenQueuedIs(int64_t queued) const;

    const int bufferMs_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    int rate_ = 0;
    int64_t written_ = 0;
    int64_t base_ = 0; // played when the clock was last anchored or stopped
    Clock::time_point anchor_{};
    bool running_ = false; // the clock advances: not paused and something queued
    bool paused_ = false;
    bool closed_ = false;
    uint64_t generation_ = 0;
};

} // namespace zevlo
