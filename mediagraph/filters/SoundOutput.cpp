/*
 * Two sound outputs are built here. One is the device output, which converts each incoming frame
 * to the format the device granted and reorders 5.1 and 7.1 channels. If the device is lost it
 * hands over to the silent output, which only counts samples against a steady clock and makes
 * Write block while its buffer is full. OpenSoundOutput picks one of the two. Configure has to run
 * before Write, and Flush, Configure and Close end a blocked Write or Drain.
 */
#include "SoundOutput.h"

#include "AudioConverter.h"
#include "mediagraph/FFmpeg.h"
#include "platform/SoundDevice.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

namespace zevlo {

namespace {

// Any value the switch does not name falls back to S16.
AVSampleFormat avFormat(SoundDevice::SampleFormat f) {
    switch (f) {
    case SoundDevice::SampleFormat::S16:
        return AV_SAMPLE_FMT_S16;
    case SoundDevice::SampleFormat::S32:
        return AV_SAMPLE_FMT_S32;
    case SoundDevice::SampleFormat::Float:
        return AV_SAMPLE_FMT_FLT;
    }
    return AV_SAMPLE_FMT_S16;
}

// What the device is asked for first: the same depth, interleaved.
SoundDevice::SampleFormat nearestDeviceFormat(int avSampleFormat) {
    // Planar formats fold to their packed twin, so S16P asks for S16; U8 is widened to S16;
    // double, S64 and the rest ask for Float.
    switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(avSampleFormat))) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_S16:
        return SoundDevice::SampleFormat::S16;
    case AV_SAMPLE_FMT_S32:
        return SoundDevice::SampleFormat::S32;
    default:
        return SoundDevice::SampleFormat::Float;
    }
}

// ALSA's channel order for 5.1 and 7.1 puts the rear pair before centre and
// LFE; FFmpeg's usual layouts put them after. Index: device channel, value:
// channel of FFmpeg's layout.
const int* deviceChannelOrder(int channels) {
    // For 5.1, device channel 2 takes FFmpeg channel 4 and device channel 4 takes FFmpeg channel
    // 2.
    static const std::array<int, 6> k51 = {0, 1, 4, 5, 2, 3};
    static const std::array<int, 8> k71 = {0, 1, 4, 5, 2, 3, 6, 7};
    // Any other channel count yields null, and the frame is left in the order it came.
    return channels == 6 ? k51.data() : channels == 8 ? k71.data() : nullptr;
}

// Works in place, one frame at a time: the frame is copied aside and then scattered back in device
// order.
void reorderInterleaved(uint8_t* data, int frames, int channels, int bytesPerSample) {
    const int* order = deviceChannelOrder(channels);
    if (!order)
        return;
    // Holds one frame: at most 8 channels of the 2 or 4 bytes per sample that Configure allows.
    std::array<uint8_t, 8 * 4> scratch{};
    const int frameBytes = channels * bytesPerSample;
    for (int i = 0; i < frames; ++i) {
        uint8_t* f = data + static_cast<ptrdiff_t>(i) * frameBytes;
        std::memcpy(scratch.data(), f, static_cast<size_t>(frameBytes));
        for (int c = 0; c < channels; ++c)
            std::memcpy(f + c * bytesPerSample, scratch.data() + order[c] * bytesPerSample,
                        static_cast<size_t>(bytesPerSample));
    }
}

// Plays on the device; should the device be lost while playing (unplugged,
// its sound server gone), the silent stand-in takes over where the device's
// clock stood, so a preview goes on at its speed instead of stopping.
class DeviceSoundOutput final : public ISoundOutput {
public:
    // Every method and the destructor use device_ without a check, so the device passed in must
    // not be null.
    explicit DeviceSoundOutput(std::unique_ptr<SoundDevice> device) : device_(std::move(device)) {}
    ~DeviceSoundOutput() override {
        device_->Close();
        standIn_.Close();
    }

    bool Configure(int sampleRate, int channels, int avSampleFormat, QString& reason) override {
        // The converter and the rates change only under convertMutex_, so a Write never converts
        // halfway through a reconfiguration.
        std::lock_guard lock(convertMutex_);
        SoundDevice::Format wanted;
        wanted.rate = sampleRate;
        wanted.channels = channels;
        wanted.sample = nearestDeviceFormat(avSampleFormat);
        SoundDevice::Format granted;
        if (!device_->Configure(wanted, granted, reason))
            return false;
        converter_.reset();
        converter_.setOutput(granted.rate, granted.channels, avFormat(granted.sample), true);
        // A successful Configure clears the lost state, so playback goes back to the device.
        lost_ = false;
        lostAt_ = 0;
        inRate_ = sampleRate;
        deviceRate_ = granted.rate;
        // S32 and Float both take 4 bytes.
        bytesPerSample_ = granted.sample == SoundDevice::SampleFormat::S16 ? 2 : 4;
        return true;
    }

    bool Write(const AVFrame* frame) override {
        // Taken before the lock: a Flush that runs while this call waits for the lock leaves it
        // holding the older generation, and that is the one passed to device_->Write.
        const uint64_t generation = device_->Generation();
        std::lock_guard lock(convertMutex_);
        if (deviceRate_ == 0 || !frame)
            return false;
        if (lost_)
            return standIn_.Write(frame);
        bool written = true;
        const HRESULT hr = converter_.convert(frame, [&](ff::FramePtr out) -> HRESULT {
            const int channels = out->ch_layout.nb_channels;
            reorderInterleaved(out->data[0], out->nb_samples, channels, bytesPerSample_);
            if (!lost_) {
                const int64_t before = device_->WrittenFrames();
                written = device_->Write(out->data[0], out->nb_samples, generation);
                if (written || !device_->Lost())
                    return written ? S_OK : E_ABORT;
                giveWayToStandIn(channels);
                // The part the device took before it went is counted already.
                const auto taken = static_cast<int>(
                    std::clamp<int64_t>(device_->WrittenFrames() - before, 0, out->nb_samples));
                out->data[0] += static_cast<ptrdiff_t>(taken) * channels * bytesPerSample_;
                out->extended_data = out->data;
                out->nb_samples -= taken;
                if (out->nb_samples == 0)
                    return S_OK;
            }
            written = standIn_.Write(out.get());
            return written ? S_OK : E_ABORT;
        });
        return written && SUCCEEDED(hr);
    }

    int64_t PlayedSamples() const override {
        const int64_t frames =
            lost_ ? lostAt_.load() + standIn_.PlayedSamples() : device_->PlayedFrames();
        const int in = inRate_.load(), dev = deviceRate_.load();
        return dev > 0 && in != dev ? av_rescale(frames, in, dev) : frames;
    }

    void SetPaused(bool paused) override {
        device_->SetPaused(paused);
        standIn_.SetPaused(paused);
    }

    void Flush() override {
        // Wakes a blocked Write before its lock is asked for.
        device_->Flush();
        standIn_.Flush();
        lostAt_ = 0;
        std::lock_guard lock(convertMutex_);
        converter_.reset();
    }

    void Drain() override {
        {
            const uint64_t generation = device_->Generation();
            std::lock_guard lock(convertMutex_);
            // Frames still held in the converter are pushed out before waiting for the output to
            // play everything.
            converter_.flush([&](ff::FramePtr out) -> HRESULT {
                reorderInterleaved(out->data[0], out->nb_samples, out->ch_layout.nb_channels,
                                   bytesPerSample_);
                return device_->Write(out->data[0], out->nb_samples, generation) ? S_OK : E_ABORT;
            });
        }
        if (lost_)
            standIn_.Drain();
        else
            device_->Drain();
    }

    void Close() override {
        device_->Close();
        standIn_.Close();
    }
    bool HasDevice() const override { return !lost_; }

private:
    // The stand-in starts with what the device held unplayed (as silence),
    // so the clock goes on from where the device's stood.
    void giveWayToStandIn(int channels) {
        const int64_t played = device_->PlayedFrames();
        const int64_t queued = std::max<int64_t>(0, device_->WrittenFrames() - played);
        QString unused;
        standIn_.Configure(deviceRate_, channels, AV_SAMPLE_FMT_S16, unused);
        lostAt_ = played;
        lost_ = true;
        qWarning("Die Tonausgabe ist verloren gegangen; der Ton wird stumm verworfen.");
        if (queued > 0) {
            ff::FramePtr silence = ff::MakeFrame();
            silence->format = AV_SAMPLE_FMT_S16;
            silence->sample_rate = deviceRate_;
            silence->nb_samples = static_cast<int>(queued);
            av_channel_layout_default(&silence->ch_layout, channels);
            // If the buffer cannot be had, no silence is queued, and the clock goes on without the
            // queued part.
            if (av_frame_get_buffer(silence.get(), 0) == 0) {
                av_samples_set_silence(silence->data, 0, silence->nb_samples, channels,
                                       AV_SAMPLE_FMT_S16);
                standIn_.Write(silence.get());
            }
        }
    }

    std::unique_ptr<SoundDevice> device_;
    std::mutex convertMutex_; // the converter; never taken by Flush before the device is woken
    CAudioConverter converter_;
    std::atomic<int> inRate_{0};
    std::atomic<int> deviceRate_{0};
    int bytesPerSample_ = 2;
    SilentSoundOutput standIn_;
    std::atomic<bool> lost_{false};
    std::atomic<int64_t> lostAt_{0}; // device frames played when it was lost
};

} // namespace

std::unique_ptr<ISoundOutput> MakeDeviceSoundOutput(std::unique_ptr<SoundDevice> device) {
    return std::make_unique<DeviceSoundOutput>(std::move(device));
}

// A failure to open falls back to the silent output. The warning is logged once per process
// through the static once_flag, but the reason goes back to the caller every time.
std::unique_ptr<ISoundOutput> OpenSoundOutput(QString* reason) {
    QString why;
    auto device = SoundDevice::Open(SoundDevice::ConfiguredDeviceName(), why);
    if (device)
        return MakeDeviceSoundOutput(std::move(device));
    static std::once_flag told;
    std::call_once(told, [&] {
        qWarning(
            "%s",
            qPrintable(
                QStringLiteral("Keine Tonausgabe, der Ton wird stumm verworfen: %1").arg(why)));
    });
    if (reason)
        *reason = why;
    return std::make_unique<SilentSoundOutput>();
}

// ---- the silent stand-in ----

bool SilentSoundOutput::Configure(int sampleRate, int channels, int, QString& reason) {
    // The format is ignored because nothing is played; only the rate and the channel count must be
    // positive.
    if (sampleRate <= 0 || channels <= 0) {
        reason =
            QStringLiteral("Ungültiges Tonformat: %1 Hz, %2 Kanäle").arg(sampleRate).arg(channels);
        return false;
    }
    std::lock_guard lock(m_);
    rate_ = sampleRate;
    // Reconfiguring resets the counts and bumps the generation, so a blocked Write returns false
    // and a blocked Drain returns.
    written_ = base_ = 0;
    running_ = false;
    ++generation_;
    cv_.notify_all();
    return true;
}

// Played is base_ plus the elapsed time times the rate, never past what was written. Example:
// 48000 Hz, base_ 1000 and 0.5 s elapsed give 25000, capped at written_.
int64_t SilentSoundOutput::playedLocked(Clock::time_point now) const {
    if (!running_)
        return base_;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - anchor_).count();
    const int64_t played = base_ + av_rescale(std::max<int64_t>(0, elapsed), rate_, 1000000000);
    return std::min(played, written_);
}

// A queue that ran dry stops the clock, as a sound card does; the next
// samples start it again from where it stopped.
void SilentSoundOutput::settleLocked(Clock::time_point now) {
    if (running_ && playedLocked(now) >= written_) {
        base_ = written_;
        running_ = false;
    }
}

// The wait time comes from the samples to play past base_. Example: 48000 Hz, written_ 20000,
// base_ 0 and queued 9600 give 10400 samples, about 216.7 ms after anchor_. The max(1, rate_)
// avoids dividing by zero.
SilentSoundOutput::Clock::time_point SilentSoundOutput::whenQueuedIs(int64_t queued) const {
    const int64_t target = written_ - queued - base_; // samples to play from the anchor
    return anchor_ + std::chrono::nanoseconds(
                         av_rescale(std::max<int64_t>(0, target), 1000000000, std::max(1, rate_)));
}

bool SilentSoundOutput::Write(const AVFrame* frame) {
    std::unique_lock lock(m_);
    if (closed_ || rate_ <= 0 || !frame)
        return false;
    const uint64_t generation = generation_;
    // Frames at another rate are counted in this output's rate: 1024 samples at 44100 Hz are 1115
    // at 48000 Hz.
    const int64_t samples = frame->sample_rate > 0 && frame->sample_rate != rate_
                                ? av_rescale(frame->nb_samples, rate_, frame->sample_rate)
                                : frame->nb_samples;
    // Settling first means a queue that ran dry restarts its clock from where it stopped, not
    // counting the idle time.
    settleLocked(Clock::now());
    written_ += samples;
    if (!running_ && !paused_) {
        anchor_ = Clock::now();
        running_ = true;
    }
    // With the default 200 ms at 48000 Hz, the capacity is 9600 samples; the call returns as soon
    // as no more than that is queued.
    const int64_t capacity = av_rescale(bufferMs_, rate_, 1000);
    for (;;) {
        // A Flush or Configure since the call began, or a Close, ends the wait with false.
        if (closed_ || generation_ != generation)
            return false;
        const auto now = Clock::now();
        if (written_ - playedLocked(now) <= capacity)
            return true;
        // Paused, the clock stands: only SetPaused, Flush or Close can help.
        const auto until = running_ ? whenQueuedIs(capacity) : now + std::chrono::milliseconds(50);
        cv_.wait_until(lock, until);
    }
}

int64_t SilentSoundOutput::PlayedSamples() const {
    std::lock_guard lock(m_);
    return playedLocked(Clock::now());
}

void SilentSoundOutput::SetPaused(bool paused) {
    std::lock_guard lock(m_);
    if (paused == paused_)
        return;
    const auto now = Clock::now();
    if (paused) {
        // Pausing freezes the position in base_. Resuming re-anchors only when something is
        // queued; otherwise the next Write anchors.
        base_ = playedLocked(now);
        running_ = false;
    } else if (written_ > base_) {
        anchor_ = now;
        running_ = true;
    }
    paused_ = paused;
    cv_.notify_all();
}

void SilentSoundOutput::Flush() {
    std::lock_guard lock(m_);
    ++generation_;
    // The position restarts from 0 after a flush.
    written_ = base_ = 0;
    running_ = false;
    cv_.notify_all();
}

void SilentSoundOutput::Drain() {
    std::unique_lock lock(m_);
    const uint64_t generation = generation_;
    // Returns once everything written has played, or early on Close, Flush or Configure. While
    // paused it polls every 50 ms.
    while (!closed_ && generation_ == generation) {
        const auto now = Clock::now();
        if (playedLocked(now) >= written_)
            return;
        cv_.wait_until(lock, running_ ? whenQueuedIs(0) : now + std::chrono::milliseconds(50));
    }
}

void SilentSoundOutput::Close() {
    std::lock_guard lock(m_);
    // Closing is permanent: every later Write fails, and waiting Write and Drain calls return.
    closed_ = true;
    cv_.notify_all();
}

} // namespace zevlo
