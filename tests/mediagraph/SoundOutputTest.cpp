/*
 * Each test opens a sound output over a TestSoundDevice with a chosen pace, configures it, and
 * writes FFmpeg frames built by MakeSound. It then checks the bytes the device recorded, the
 * PlayedSamples clock, or how pause, flush, drain and close act on a writer. Feeder writes on its
 * own thread so the test thread can watch the clock or interrupt a Write that blocks.
 * kTimedOutputs runs the timing tests on SilentSoundOutput and on the device output, with and
 * without the device's own pause. In every test the TestSoundDevice is created before the output
 * is opened.
 */
#include "mediagraph/filters/SoundOutput.h"
#include "mediagraph/FFmpeg.h"
#include "mediagraph/PlaybackOutputs.h"
#include "platform/SettingsStore.h"
#include "platform/SoundDevice.h"
#include "support/TestSoundDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace zevlo;
using test::TestSoundDevice;
using Clock = std::chrono::steady_clock;

namespace {

// A frame whose sample values are a function of (sample index, channel).
ff::FramePtr MakeSound(AVSampleFormat format, int rate, int channels, int samples, int64_t first,
                       const std::function<double(int64_t, int)>& value) {
    // Planar formats get one plane per channel. Packed formats interleave at (i * channels + c) *
    // bytes: stereo S16 sample 3, channel 1 sits at byte (3 * 2 + 1) * 2 = 14.
    ff::FramePtr f = ff::MakeFrame();
    f->format = format;
    f->sample_rate = rate;
    f->nb_samples = samples;
    av_channel_layout_default(&f->ch_layout, channels);
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    const bool planar = av_sample_fmt_is_planar(format);
    const int bytes = av_get_bytes_per_sample(format);
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < channels; ++c) {
            uint8_t* p =
                planar ? f->extended_data[c] + i * bytes : f->data[0] + (i * channels + c) * bytes;
            const double v = value(first + i, c);
            // Mapping to the packed format lets one case serve both S16 and S16P, and both S32 and
            // S32P. Every other format is written as a 32-bit float.
            switch (av_get_packed_sample_fmt(format)) {
            case AV_SAMPLE_FMT_S16: {
                const auto s = static_cast<int16_t>(std::lround(v * 32767));
                std::memcpy(p, &s, 2);
                break;
            }
            case AV_SAMPLE_FMT_S32: {
                const auto s = static_cast<int32_t>(std::llround(v * 2147483647.0));
                std::memcpy(p, &s, 4);
                break;
            }
            default: {
                const auto s = static_cast<float>(v);
                std::memcpy(p, &s, 4);
            }
            }
        }
    return f;
}

// Distinct, exactly representable values: a ramp per channel.
double Ramp(int64_t i, int c) {
    // Values run from -10000/16384 to 9999/16384, with a power-of-two denominator, so float stores
    // them exactly. For example i = 0, c = 1 gives (1001 - 10000) / 16384. Channels differ by the
    // 1001 offset.
    return static_cast<double>((i * 7 + c * 1001) % 20000 - 10000) / 16384.0;
}

// A missing device is only an EXPECT, so the output is still returned, with the reason shown on
// failure.
std::unique_ptr<ISoundOutput> OpenDevice() {
    QString reason;
    auto out = OpenSoundOutput(&reason);
    EXPECT_TRUE(out->HasDevice()) << reason.toStdString();
    return out;
}

// Polls until pred holds or the deadline passes.
bool WaitFor(const std::function<bool()>& pred, int ms) {
    // Polls every 2 ms; pred is checked once more before each timeout test.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Writes sound in 10 ms pieces on its own thread until stopped or interrupted.
class Feeder {
public:
    // Writes 480-sample pieces at 48 kHz, continuing the ramp from sample at. For example, 1.6 s
    // gives 76,800 samples in 160 pieces. inWrite_ brackets each Write so tests can see it
    // blocked. A false return sets interrupted_ and ends the thread. Leaving the loop, whether
    // through stop_ or after the last piece, sets finished_.
    Feeder(ISoundOutput& out, int rate, double seconds) : out_(out) {
        thread_ = std::thread([this, rate, seconds] {
            const int piece = rate / 100;
            const auto total = static_cast<int64_t>(seconds * rate);
            for (int64_t at = 0; at < total && !stop_; at += piece) {
                auto f = MakeSound(AV_SAMPLE_FMT_S16, rate, 2, piece, at, Ramp);
                inWrite_ = true;
                const bool ok = out_.Write(f.get());
                returnedAt_ = Clock::now();
                inWrite_ = false;
                if (!ok) {
                    interrupted_ = true;
                    return;
                }
            }
            finished_ = true;
        });
    }
    // Whatever a failed check left behind, the writer is woken for good.
    ~Feeder() {
        // Close comes before join so that a Write blocked in the output returns; otherwise join
        // could wait for good.
        stop_ = true;
        out_.Close();
        join();
    }
    void join() {
        // The loop sees stop_ only between pieces, so join waits for the current Write to return.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    bool interrupted() const { return interrupted_; }
    bool finished() const { return finished_; }
    bool inWrite() const { return inWrite_; }
    Clock::time_point returnedAt() const { return returnedAt_; }

private:
    ISoundOutput& out_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, interrupted_{false}, finished_{false}, inWrite_{false};
    std::atomic<Clock::time_point> returnedAt_{};
};

// The outputs whose clock is real time: the silent stand-in, and the ALSA
// output on a card-paced test device, with and without the device's pause.
struct TimedOutput {
    const char* name;
    bool device;
    bool devicePause;
};
const TimedOutput kTimedOutputs[] = {
    {"silent stand-in", false, false},
    {"ALSA, device pause", true, true},
    {"ALSA, pause by stopping", true, false},
};

// Opens the configured device and sets whether pausing may use the device's own pause. An open
// failure is reported and yields nullptr, which the tests assert against.
std::unique_ptr<ISoundOutput> MakeTimed(const TimedOutput& t) {
    if (!t.device)
        return std::make_unique<SilentSoundOutput>();
    QString reason;
    auto device = SoundDevice::Open(SoundDevice::ConfiguredDeviceName(), reason);
    EXPECT_NE(device, nullptr) << reason.toStdString();
    if (!device)
        return nullptr;
    device->SetPauseSupportedForTest(t.devicePause);
    return MakeDeviceSoundOutput(std::move(device));
}

} // namespace

// recorded is the interleaved form of each input format. MakeSound builds the expected bytes in
// it, so its data[0] compares byte for byte with the recording. For example, S32 with 4 channels
// gives 7000 * 4 * 4 = 112,000 bytes.
TEST(SoundOutput, DevicePlaysTheSamplesWrittenUnchanged) {
    // Sound the device takes as it is: the recording holds the very values.
    struct Case {
        AVSampleFormat format;
        int rate, channels;
        AVSampleFormat recorded; // interleaved, as the device was set up
    } cases[] = {
        {AV_SAMPLE_FMT_S16, 48000, 2, AV_SAMPLE_FMT_S16},
        {AV_SAMPLE_FMT_S16P, 44100, 1, AV_SAMPLE_FMT_S16},
        {AV_SAMPLE_FMT_FLTP, 32000, 2, AV_SAMPLE_FMT_FLT},
        {AV_SAMPLE_FMT_S32, 96000, 4, AV_SAMPLE_FMT_S32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(av_get_sample_fmt_name(c.format)) + " " + std::to_string(c.rate));
        TestSoundDevice device(TestSoundDevice::Pace::Instant);
        auto out = OpenDevice();
        QString reason;
        ASSERT_TRUE(out->Configure(c.rate, c.channels, c.format, reason)) << reason.toStdString();
        const int pieces = 7, piece = 1000;
        for (int i = 0; i < pieces; ++i) {
            auto f = MakeSound(c.format, c.rate, c.channels, piece, i * piece, Ramp);
            ASSERT_TRUE(out->Write(f.get()));
        }
        out->Drain();
        EXPECT_EQ(out->PlayedSamples(), pieces * piece);
        // The output is closed and destroyed before the recording is read, so everything written
        // has reached the device.
        out->Close();
        out.reset();
        const QByteArray got = device.recording();
        auto want = MakeSound(c.recorded, c.rate, c.channels, pieces * piece, 0, Ramp);
        const int bytes = pieces * piece * c.channels * av_get_bytes_per_sample(c.recorded);
        ASSERT_EQ(got.size(), bytes);
        EXPECT_EQ(std::memcmp(got.constData(), want->data[0], static_cast<size_t>(bytes)), 0);
    }
}

TEST(SoundOutput, SurroundReachesTheDeviceInAlsaChannelOrder) {
    // FFmpeg's 5.1 is FL FR FC LFE SL SR; ALSA's is FL FR RL RR FC LFE.
    TestSoundDevice device(TestSoundDevice::Pace::Instant);
    auto out = OpenDevice();
    QString reason;
    ASSERT_TRUE(out->Configure(48000, 6, AV_SAMPLE_FMT_S16, reason));
    auto f = MakeSound(AV_SAMPLE_FMT_S16, 48000, 6, 480, 0,
                       [](int64_t, int c) { return (c + 1) / 10.0; });
    ASSERT_TRUE(out->Write(f.get()));
    out->Drain();
    out->Close();
    out.reset();
    const QByteArray got = device.recording();
    ASSERT_EQ(got.size(), 480 * 6 * 2);
    // Maps each device channel to the FFmpeg channel it must carry. Device channel 2 (RL) gets
    // FFmpeg channel 4 (SL), value 0.5, which lround(0.5 * 32767) turns into 16384. Only the first
    // frame is checked.
    const int ffmpegChannelAt[6] = {0, 1, 4, 5, 2, 3};
    for (int c = 0; c < 6; ++c) {
        int16_t v = 0;
        std::memcpy(&v, got.constData() + c * 2, 2);
        EXPECT_EQ(v, std::lround((ffmpegChannelAt[c] + 1) / 10.0 * 32767))
            << "device channel " << c;
    }
}

TEST(SoundOutput, ConvertsToTheOnlyRateTheDeviceTakes) {
    // The device takes 48 kHz only, so the 44.1 kHz input must be resampled: 22,050 input samples
    // become about 24,000 frames of two 4-byte floats.
    TestSoundDevice device(TestSoundDevice::Pace::RealTime, 48000);
    auto out = OpenDevice();
    QString reason;
    ASSERT_TRUE(out->Configure(44100, 2, AV_SAMPLE_FMT_FLTP, reason)) << reason.toStdString();
    // 0.5 s of a 1 kHz tone at 44.1 kHz.
    const auto tone = [](int64_t i, int) { return 0.5 * std::sin(2 * M_PI * 1000.0 * i / 44100); };
    for (int at = 0; at < 22050; at += 2205) {
        auto f = MakeSound(AV_SAMPLE_FMT_FLTP, 44100, 2, 2205, at, tone);
        ASSERT_TRUE(out->Write(f.get()));
    }
    out->Drain();
    // The clock counts at the rate written, whatever the device runs at.
    EXPECT_NEAR(out->PlayedSamples(), 22050, 64);
    out->Close();
    out.reset();
    const QByteArray got = device.recording();
    const auto frames = got.size() / (2 * 4);
    EXPECT_NEAR(frames, 24000, 64);
    // Still a 1 kHz tone at 48 kHz: 48 samples a cycle, so zero crossings
    // upwards every 48 samples.
    std::vector<float> left(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i)
        std::memcpy(&left[static_cast<size_t>(i)], got.constData() + i * 8, 4);
    int crossings = 0;
    // Leaves out the first and last 2400 frames at the edges of the resampled stream. The
    // remaining 19,200 frames at 48 frames per cycle give 400 upward crossings.
    for (size_t i = 2400; i + 1 < 21600; ++i)
        crossings += left[i] <= 0 && left[i + 1] > 0;
    EXPECT_NEAR(crossings, (21600 - 2400) / 48, 2);
}

TEST(SoundOutput, ClockKeepsRealTimeHoldsWhilePausedAndNeverGoesBack) {
    for (const TimedOutput& t : kTimedOutputs) {
        SCOPED_TRACE(t.name);
        TestSoundDevice device(TestSoundDevice::Pace::RealTime);
        auto out = MakeTimed(t);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->HasDevice(), t.device);
        QString reason;
        ASSERT_TRUE(out->Configure(48000, 2, AV_SAMPLE_FMT_S16, reason)) << reason.toStdString();
        Feeder feeder(*out, 48000, 10.0);

        // Watch the clock for ~1 s once it runs.
        ASSERT_TRUE(WaitFor([&] { return out->PlayedSamples() > 0; }, 2000));
        const auto t0 = Clock::now();
        const int64_t p0 = out->PlayedSamples();
        int64_t last = p0;
        while (Clock::now() - t0 < std::chrono::milliseconds(1000)) {
            const int64_t p = out->PlayedSamples();
            ASSERT_GE(p, last) << "the clock went back";
            last = p;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        const int64_t p1 = out->PlayedSamples();
        // Counts the samples played per second of wall time; 1.0 means the clock runs at real
        // time, within 5 %.
        const double speed = (p1 - p0) / 48000.0 / Seconds(Clock::now() - t0);
        EXPECT_NEAR(speed, 1.0, 0.05);

        // Paused, the clock stands where it was and the feeder waits;
        // resumed, it runs on from there.
        const int64_t before = out->PlayedSamples();
        out->SetPaused(true);
        const int64_t held = out->PlayedSamples();
        EXPECT_GE(held, before);
        // 48000 / 50 = 960 samples, so pausing may move the clock by at most 20 ms.
        EXPECT_LT(held - before, 48000 / 50) << "the clock jumped when pausing";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(out->PlayedSamples(), held);
        // With playback paused the buffer stays full, so the feeder must be stuck inside Write.
        EXPECT_TRUE(feeder.inWrite());
        out->SetPaused(false);
        const auto resumed = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const double after = (out->PlayedSamples() - held) / 48000.0;
        EXPECT_NEAR(after, Seconds(Clock::now() - resumed), 0.06);
        EXPECT_FALSE(feeder.interrupted());
        // The flush frees a Write that may be blocked before join waits for the thread.
        out->Flush();
        feeder.join();
        out->Close();
    }
}

TEST(SoundOutput, FlushAndCloseWakeABlockedWrite) {
    for (const TimedOutput& t : kTimedOutputs) {
        for (const bool close : {false, true}) {
            SCOPED_TRACE(std::string(t.name) + (close ? ", Close" : ", Flush"));
            TestSoundDevice device(TestSoundDevice::Pace::RealTime);
            auto out = MakeTimed(t);
            ASSERT_NE(out, nullptr);
            QString reason;
            ASSERT_TRUE(out->Configure(48000, 2, AV_SAMPLE_FMT_S16, reason));
            // Paused, the buffer fills and stays full: the writer blocks.
            out->SetPaused(true);
            Feeder feeder(*out, 48000, 5.0);
            // Gives the paused output 400 ms to fill its buffer, so the feeder's next Write
            // blocks.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            ASSERT_TRUE(feeder.inWrite());
            const auto asked = Clock::now();
            if (close)
                out->Close();
            else
                out->Flush();
            EXPECT_LT(Seconds(Clock::now() - asked), 0.1) << "the call itself hung";
            ASSERT_TRUE(WaitFor([&] { return feeder.interrupted(); }, 1000));
            // Measures from the request to the moment the feeder's Write returned, not to when the
            // test noticed it.
            EXPECT_LT(Seconds(feeder.returnedAt() - asked), 0.1);
            if (!close) {
                // A flush resets the clock to zero and leaves the output usable, while after Close
                // every Write fails.
                EXPECT_EQ(out->PlayedSamples(), 0);
                // Usable again after the flush.
                auto f = MakeSound(AV_SAMPLE_FMT_S16, 48000, 2, 480, 0, Ramp);
                out->SetPaused(false);
                EXPECT_TRUE(out->Write(f.get()));
                out->Close();
            } else {
                auto f = MakeSound(AV_SAMPLE_FMT_S16, 48000, 2, 480, 0, Ramp);
                EXPECT_FALSE(out->Write(f.get()));
                out->Close(); // twice is fine
            }
        }
    }
}

TEST(SoundOutput, DrainWaitsForThePlayedEnd) {
    for (const TimedOutput& t : kTimedOutputs) {
        SCOPED_TRACE(t.name);
        TestSoundDevice device(TestSoundDevice::Pace::RealTime);
        auto out = MakeTimed(t);
        ASSERT_NE(out, nullptr);
        QString reason;
        ASSERT_TRUE(out->Configure(48000, 2, AV_SAMPLE_FMT_S16, reason));
        const auto start = Clock::now();
        // 0.3 s, more than the buffer holds, written as fast as it is taken.
        for (int at = 0; at < 14400; at += 480) {
            auto f = MakeSound(AV_SAMPLE_FMT_S16, 48000, 2, 480, at, Ramp);
            ASSERT_TRUE(out->Write(f.get()));
        }
        out->Drain();
        EXPECT_EQ(out->PlayedSamples(), 14400);
        // Drain must wait until the last sample has played; 0.28 s allows 20 ms of slack on the
        // 0.3 s written.
        EXPECT_GE(Seconds(Clock::now() - start), 0.28);
        out->Close();
    }
}

TEST(SoundOutput, ALostDeviceGivesWayToTheSilentStandInAndTheClockGoesOn) {
    // The device is lost partway through a 1.6 s feed. The output must turn into one without a
    // device and keep accepting writes.
    TestSoundDevice device(TestSoundDevice::Pace::RealTime, 0, 400);
    auto out = OpenDevice();
    QString reason;
    ASSERT_TRUE(out->Configure(48000, 2, AV_SAMPLE_FMT_S16, reason));
    Feeder feeder(*out, 48000, 1.6);
    ASSERT_TRUE(WaitFor([&] { return out->PlayedSamples() > 0; }, 2000));
    const auto t0 = Clock::now();
    const int64_t p0 = out->PlayedSamples();
    int64_t last = p0;
    while (!feeder.finished() && !feeder.interrupted() &&
           Clock::now() - t0 < std::chrono::seconds(5)) {
        const int64_t p = out->PlayedSamples();
        ASSERT_GE(p, last) << "the clock went back";
        last = p;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    ASSERT_TRUE(feeder.finished()) << "the writer was turned away";
    EXPECT_FALSE(out->HasDevice());
    out->Drain();
    // Everything written counts as played, at the speed of real time.
    EXPECT_EQ(out->PlayedSamples(), 76800);
    const double speed = (76800 - p0) / 48000.0 / Seconds(Clock::now() - t0);
    EXPECT_NEAR(speed, 1.0, 0.05);
}

TEST(SoundOutput, WithoutADeviceTheSilentStandInSaysWhy) {
    TestSoundDevice device(TestSoundDevice::Pace::Missing);
    QString reason;
    auto out = OpenSoundOutput(&reason);
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(out->HasDevice());
    // The reason names the device in the quotes used by the message.
    EXPECT_TRUE(reason.contains(QStringLiteral("„default“"))) << reason.toStdString();
    QString why;
    // Configure still succeeds without a device, so playback can go on silently.
    EXPECT_TRUE(out->Configure(44100, 2, AV_SAMPLE_FMT_FLTP, why));
}

TEST(SoundOutput, TheDeviceNamedInTheSettingsIsUsed) {
    TestSoundDevice device(TestSoundDevice::Pace::Instant);
    // The setting names a device that does not exist; opening must then fail with a reason that
    // names it.
    RegKey(Hive::CurrentUser, QStringLiteral("Software\\Zevlo\\Playback"))
        .writeString(QStringLiteral("SoundDevice"), QStringLiteral("zevlo_unknown_device"));
    QString reason;
    auto out = OpenSoundOutput(&reason);
    EXPECT_FALSE(out->HasDevice());
    EXPECT_TRUE(reason.contains(QStringLiteral("zevlo_unknown_device"))) << reason.toStdString();
}
