// Recording sound into a track: the capture stream on an ALSA input of the
// test's own, the recorder's WAV file, the record dialog's model with its
// worker, the mixer lines, and the flow that inserts the take.

#include "cutbay/CutbayFixtures.h"
#include "cutbay/controls/TimeString.h"
#include "cutbay/record/RecordDlg.h"
#include "cutbay/record/RecordFlow.h"
#include "cutbay/record/RecordSession.h"
#include "editlib/Recorder.h"
#include "platform/SettingsStore.h"
#include "platform/SoundCapture.h"
#include "platform/SpecialFolders.h"
#include "platform/StringTable.h"
#include "resources/CutbayRecordStrings.h"
#include "support/MediaProbe.h"
#include "support/TestCaptureDevice.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <thread>

namespace zevlo::test {
namespace {

using namespace std::chrono_literals;
using cutbay::CRecordModel;

// The sample rate of every test input and recording here. Positions and wait thresholds are frame
// counts at this rate, so kRate / 2 is half a second.
constexpr int kRate = 44100;

// ---- WAV files as read byte by byte

struct Wave {
    // True only when the canonical 44-byte header matched and the data chunk fits inside the file.
    bool valid = false;
    std::uint32_t riffSize = 0;
    int format = 0, channels = 0, rate = 0, bits = 0, blockAlign = 0;
    std::uint32_t dataSize = 0;
    // Set from the file's length even when the header is then rejected.
    qint64 fileSize = 0;
    // 8-bit samples are shifted by -128 and wider ones sign-extended, so every depth reads as
    // signed values around zero.
    std::vector<std::int32_t> samples; // as signed values
};

// Reads an n-byte little-endian unsigned value, starting at the last byte and shifting each
// earlier byte in below it. Bytes 34 12 with n = 2 give 0x1234.
std::uint32_t le(const unsigned char* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Reads the whole file and expects RIFF at 0, "WAVEfmt " at 8 and "data" at 36, the layout with no
// extra chunks. Any other layout is reported invalid rather than searched.
Wave ReadWave(const QString& path) {
    Wave w;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return w;
    const QByteArray all = f.readAll();
    w.fileSize = all.size();
    const auto* p = reinterpret_cast<const unsigned char*>(all.constData());
    if (all.size() < 44 || std::memcmp(p, "RIFF", 4) || std::memcmp(p + 8, "WAVEfmt ", 8) ||
        std::memcmp(p + 36, "data", 4))
        return w;
    w.riffSize = le(p + 4, 4);
    w.format = static_cast<int>(le(p + 20, 2));
    w.channels = static_cast<int>(le(p + 22, 2));
    w.rate = static_cast<int>(le(p + 24, 4));
    w.blockAlign = static_cast<int>(le(p + 32, 2));
    w.bits = static_cast<int>(le(p + 34, 2));
    w.dataSize = le(p + 40, 4);
    // Refuses a data size that runs past the file, and bit depths that are not whole bytes, since
    // the sample loop steps in bytes.
    if (44 + static_cast<qint64>(w.dataSize) > all.size() || w.bits % 8)
        return w;
    const int bytes = w.bits / 8;
    // Only samples that fit completely inside dataSize are read; a trailing partial sample is
    // dropped.
    for (std::uint32_t i = 0; i + static_cast<std::uint32_t>(bytes) <= w.dataSize;
         i += static_cast<std::uint32_t>(bytes)) {
        const std::uint32_t u = le(p + 44 + i, bytes);
        // 8-bit data is unsigned, so 0 becomes -128, 128 becomes 0 and 255 becomes 127. Wider
        // samples are moved to the top of 32 bits and shifted back arithmetically to extend the
        // sign. For 16 bits, 0xFFFF becomes 0xFFFF0000, which is -1 after shifting right by 16.
        if (bytes == 1)
            w.samples.push_back(static_cast<std::int32_t>(u) - 128);
        else
            w.samples.push_back(static_cast<std::int32_t>(u << (32 - 8 * bytes)) >>
                                (32 - 8 * bytes));
    }
    w.valid = true;
    return w;
}

// Where `recorded` starts in `input` (frames), or -1. The recording begins
// with the first block read after Record, so a little of the input may
// have gone by.
long FindOffset(const std::vector<std::int32_t>& recorded, const std::vector<std::int16_t>& input,
                int channels, long maxFrames) {
    // Compares at most the first 4000 recorded samples at each candidate offset; these are
    // interleaved values, not frames.
    const std::size_t probe = std::min<std::size_t>(recorded.size(), 4000);
    for (long off = 0; off <= maxFrames; ++off) {
        // Offsets are in frames, so the start index in the interleaved input is off * channels.
        const std::size_t base = static_cast<std::size_t>(off * channels);
        // Stops once the probe would run past the input, so offsets near the end are not tried
        // even within maxFrames.
        if (base + probe > input.size())
            break;
        bool same = true;
        for (std::size_t i = 0; i < probe && same; ++i)
            same = recorded[i] == input[base + i];
        if (same)
            return off;
    }
    return -1;
}

// Polls `pred` every 10 ms until it is true or `limit` has passed. The predicate runs on every
// round, so predicates that call Tick drive the model on each round while waiting.
template <class Pred> bool WaitFor(Pred pred, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Registers the recording objects, creates a recorder, and sets its bit depth and target file. It
// connects the recorder to `engine` only when one is given. Failures are only EXPECTs, so a
// recorder that could not be created comes back empty and the caller's next step fails.
std::shared_ptr<edit::IAudioRecorder> MakeRecorder(const QString& target, int bits,
                                                   std::shared_ptr<edit::IAudioSink> engine = {}) {
    edit::RegisterRecordingObjects();
    std::shared_ptr<edit::IAudioRecorder> r;
    EXPECT_EQ(CoCreateInstance(edit::CLSID_AudioRecorder, r), S_OK);
    if (!r)
        return r;
    EXPECT_EQ(r->SetBitsPerSample(static_cast<std::int16_t>(bits)), S_OK);
    EXPECT_EQ(r->SetTargetFile(target.toStdString()), S_OK);
    if (engine) {
        EXPECT_EQ(r->Connect(engine), S_OK);
    }
    return r;
}

// ---------------------------------------------------------------- time text

TEST(RecordTimeString, FormatsEveryMode) {
    // Mode 0 splits samples into hours, minutes, seconds and milliseconds: 44100 × 3723 + 22050 is
    // 3723 s, i.e. 1 h 2 min 3 s, plus 500 ms. Mode 1 gives 125 s as "2m 05s". In mode 2, with 4
    // beats of 1000, 5500 is 5 whole beats, i.e. bar 2 beat 2 counted from one, with 500 left.
    // Mode 4 groups digits in threes with spaces. Mode 5 turns 88641 samples into 2010 ms.
    struct Case {
        int mode;
        std::int64_t rate, beats, beatLength, t;
        const char* text;
    } cases[] = {
        {0, 44100, 4, 1, 44100LL * 3723 + 22050, "01:02:03:500"},
        {0, 44100, 4, 1, 0, "00:00:00:000"},
        {0, 48000, 4, 1, 48000LL * 59 + 47999, "00:00:59:999"},
        {1, 44100, 4, 1, 44100LL * 125 + 4410, "2m 05s:100"},
        {2, 0, 4, 1000, 5500, "2:2:500"},
        {3, 10000000, 4, 1, 10000000 + 400000, "00:00:01:01"},
        {4, 0, 4, 1, 1234567, "1 234 567"},
        {4, 0, 4, 1, 123, "123"},
        {5, 44100, 4, 1, 44100 * 2 + 441, "2010 ms"},
        {0, 0, 4, 1, 100, ""}, // no time base: nothing rather than a crash
    };
    // A fresh CTimeString for each case, so no setting carries over from the case before.
    for (const auto& c : cases) {
        cutbay::CTimeString s;
        s.Set(c.mode, c.rate, c.beats, c.beatLength);
        EXPECT_EQ(s.Format(c.t), c.text) << "mode " << c.mode << " t " << c.t;
    }
}

TEST(RecordLevels, PeaksPerChannelAndDecibels) {
    // Read as stereo pairs, channel 0 is 0.1, -0.25, 0.05 and channel 1 is -0.5, 0.2, 0.0, so
    // their absolute peaks are 0.25 and 0.5. Read as mono, all six values give 0.5.
    const float block[] = {0.1f, -0.5f, -0.25f, 0.2f, 0.05f, 0.0f};
    EXPECT_FLOAT_EQ(cutbay::ChannelPeak(block, 6, 2, 0), 0.25f);
    EXPECT_FLOAT_EQ(cutbay::ChannelPeak(block, 6, 2, 1), 0.5f);
    EXPECT_FLOAT_EQ(cutbay::ChannelPeak(block, 6, 1, 0), 0.5f);
    // 20 · log10(0.5) ≈ -6.0206 dB. A zero peak is floored at -100 dB instead of minus infinity.
    EXPECT_NEAR(cutbay::PeakToDb(0.5f), -6.0206, 1e-3);
    EXPECT_DOUBLE_EQ(cutbay::PeakToDb(1.0f), 0.0);
    EXPECT_DOUBLE_EQ(cutbay::PeakToDb(0.0f), -100.0);
}

// ---------------------------------------------------------------- capture

TEST(SoundCaptureTest, DeliversTheInputSamplesAtTheCardsPace) {
    // Stereo input: a half-scale 1 kHz tone for 0.5 s, then 0.5 s of silence, compared below as
    // 16-bit values.
    const auto input = TestCaptureDevice::ToneThenSilence(kRate, 2, 1000, 0.5, 0.5, 0.5);
    TestCaptureDevice device(input, kRate, 2);
    QString reason;
    auto cap = SoundCapture::Open(SoundCapture::ConfiguredDeviceName(), kRate, 2, reason);
    ASSERT_TRUE(cap) << reason.toStdString();
    ASSERT_TRUE(cap->Start(reason)) << reason.toStdString();
    std::vector<float> got;
    std::vector<float> block(2048);
    const auto start = std::chrono::steady_clock::now();
    while (got.size() < input.size()) {
        // The return value is a frame count, so with two channels n * 2 values are taken from the
        // block.
        const auto n = cap->Read(block.data(), 1024, 200);
        ASSERT_GE(n, 0);
        got.insert(got.end(), block.begin(), block.begin() + n * 2);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One second of input should take about 0.8 s or more to arrive, if the card's clock paces the
    // reads.
    EXPECT_GT(seconds, 0.8); // one second of sound takes about a second
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(static_cast<int>(std::lround(got[i] * 32768.0f)), input[i]) << "sample " << i;
    // After the file: silence, not a stall.
    auto n = cap->Read(block.data(), 1024, 500);
    ASSERT_GT(n, 0);
    for (long i = 0; i < n * 2; ++i)
        ASSERT_EQ(block[static_cast<std::size_t>(i)], 0.0f);
    EXPECT_EQ(cap->Overruns(), 0);
}

TEST(SoundCaptureTest, RecoversAndCountsOverruns) {
    // Mono input: a 0.3 amplitude 440 Hz tone for 3 s, with no silence after it.
    TestCaptureDevice device(TestCaptureDevice::ToneThenSilence(kRate, 1, 440, 0.3, 3, 0), kRate,
                             1);
    QString reason;
    auto cap = SoundCapture::Open(QStringLiteral("default"), kRate, 1, reason);
    ASSERT_TRUE(cap) << reason.toStdString();
    ASSERT_TRUE(cap->Start(reason));
    std::vector<float> block(1024);
    // One read first, so the stream is running before the reader goes away.
    ASSERT_GE(cap->Read(block.data(), 1024, 500), 0);
    // The buffer holds half a second; a reader away for longer loses data.
    std::this_thread::sleep_for(1200ms);
    long frames = 0;
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < end) {
        const auto n = cap->Read(block.data(), 1024, 200);
        ASSERT_GE(n, 0);
        frames += n;
    }
    // The long absence must be counted as at least one overrun, and reading must go on afterwards
    // rather than fail.
    EXPECT_GE(cap->Overruns(), 1);
    EXPECT_GT(frames, kRate / 2); // and reading goes on at the card's pace
}

TEST(SoundCaptureTest, MissingDeviceGivesAReason) {
    // A default-constructed TestCaptureDevice is used here, and the open must fail with a reason
    // naming the recording device.
    TestCaptureDevice none;
    QString reason;
    EXPECT_FALSE(SoundCapture::Open(SoundCapture::ConfiguredDeviceName(), kRate, 2, reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("Aufnahmegerät"))) << reason.toStdString();
}

TEST(SoundCaptureTest, TheDeviceNamedInTheSettingsIsUsed) {
    // Stores a device name under the recording settings. ConfiguredDeviceName must read it back,
    // and it is also the name for index 0.
    RegKey(Hive::CurrentUser, QStringLiteral("Software\\Zevlo\\Recording"))
        .writeString(QStringLiteral("SoundDevice"), QStringLiteral("zevlo_named_input"));
    EXPECT_EQ(SoundCapture::ConfiguredDeviceName(), QStringLiteral("zevlo_named_input"));
    EXPECT_EQ(SoundCapture::DeviceNameForIndex(0), QStringLiteral("zevlo_named_input"));
}

// ---------------------------------------------------------------- recorder

TEST(AudioRecorderTest, WritesEveryResolutionWithAHeaderValidAfterEachBlock) {
    edit::RegisterEditingLibrary();
    // `scale` is 2^(bits - 1), the magnitude of the most negative sample at each depth.
    struct Case {
        int bits;
        int scale;
    } cases[] = {{8, 128}, {16, 32768}, {24, 8388608}};
    // Full scale both ways, values between, and values out of range.
    const std::vector<float> values = {0.0f, 0.5f,  -0.5f,     -1.0f,      0.99999f, 1.0f,
                                       1.7f, -3.0f, 0.123456f, -0.000001f, 0.75f};
    // Eleven values: 8-bit mono blocks of odd size need the pad byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        const QString target = TestHome() + QStringLiteral("/take%1.wav").arg(c.bits);
        auto engine = std::shared_ptr<edit::IAudioEngine>();
        ASSERT_EQ(CoCreateInstance(edit::CLSID_AudioEngine, engine), S_OK);
        // The recorder is connected to an audio engine, so the same blocks also reach the engine's
        // buffer, which is checked at the end.
        auto recorder = MakeRecorder(target, c.bits, query<edit::IAudioSink>(engine));
        auto sink = query<edit::IAudioSink>(recorder);
        auto floats = query<edit::IAudioFloatSink>(recorder);
        ASSERT_TRUE(sink && floats);
        ASSERT_EQ(sink->PrepareStream(kRate, 1), S_OK);
        ASSERT_EQ(sink->StartStream(), S_OK);
        // While the stream runs, the recorder writes into this part file. FinishStream must move
        // the take to the target and leave no part file.
        const QString part = QString::fromStdString(edit::RecordingPartName(target.toStdString()));
        for (int block = 1; block <= 3; ++block) {
            ASSERT_EQ(floats->WriteFloatBlock(values.data(), static_cast<long>(values.size())),
                      S_OK);
            // After each block, the header on disk must already describe the data so far. That is
            // 11 samples per block times the sample width, and a RIFF size eight below the file
            // size, pad byte included at 8 bits.
            const Wave w = ReadWave(part);
            ASSERT_TRUE(w.valid);
            EXPECT_EQ(w.dataSize, values.size() * static_cast<std::size_t>(block * c.bits / 8));
            EXPECT_EQ(static_cast<qint64>(w.riffSize) + 8, w.fileSize);
        }
        ASSERT_EQ(sink->FinishStream(), S_OK);
        EXPECT_FALSE(QFileInfo::exists(part));
        const Wave w = ReadWave(target);
        ASSERT_TRUE(w.valid);
        EXPECT_EQ(w.format, 1);
        EXPECT_EQ(w.bits, c.bits);
        EXPECT_EQ(w.rate, kRate);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.blockAlign, c.bits / 8);
        ASSERT_EQ(w.samples.size(), values.size() * 3);
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Each value is rounded to the nearest step and clamped to the signed range. At 16
            // bits, 0.5 gives 16384, 1.0 and 1.7 give 32767 after the clamp, and -3.0 gives
            // -32768. 8-bit samples are compared after ReadWave's -128 shift.
            const double want = std::clamp(std::nearbyint(static_cast<double>(values[i]) * c.scale),
                                           -static_cast<double>(c.scale), c.scale - 1.0);
            EXPECT_EQ(w.samples[i], static_cast<std::int32_t>(want)) << values[i];
        }
        const auto probed = Probe(target);
        ASSERT_TRUE(probed);
        // Three blocks of 11 frames is 33 frames, about 0.75 ms at 44100 Hz.
        EXPECT_NEAR(probed->duration, 3.0 * static_cast<double>(values.size()) / kRate, 1e-4);
        // The engine's buffer holds the same take at 16 bits.
        std::shared_ptr<edit::IAudioBuffer> buffer;
        ASSERT_EQ(engine->TakeResult(buffer), S_OK);
        std::int64_t length = 0;
        buffer->GetLength(length);
        EXPECT_EQ(length, static_cast<std::int64_t>(values.size() * 3));
        // Index 1 holds 0.5, i.e. 16384, and index 6 holds 1.7, clamped to 32767.
        EXPECT_EQ((*buffer->Samples())[1], 16384);
        EXPECT_EQ((*buffer->Samples())[6], 32767);
    }
}

TEST(AudioRecorderTest, AnUnwritableTargetFailsTheStart) {
    auto recorder = MakeRecorder(TestHome() + QStringLiteral("/no/such/folder/x.wav"), 16);
    auto sink = query<edit::IAudioSink>(recorder);
    // Preparing still succeeds; only the start fails, and a block written after the failed start
    // is refused as well.
    ASSERT_EQ(sink->PrepareStream(kRate, 2), S_OK);
    EXPECT_TRUE(FAILED(sink->StartStream()));
    const std::int16_t two[] = {1, 2};
    EXPECT_TRUE(FAILED(sink->WriteBlock(two, 1)));
}

// ---------------------------------------------------------------- mixer

class FakeMixer final : public IRecordMixer {
public:
    // Two sources share the name Line-In, so selecting by name selects both. Index 1 is the first
    // selected source at the start.
    QStringList names{QStringLiteral("Mikrofon"), QStringLiteral("Line-In"),
                      QStringLiteral("Line-In")};
    // Volumes by source index. The record model shows them as slider values of volume × 1000, as
    // the mixer test expects.
    std::vector<double> volumes{0.8, 0.25, 0.1};
    std::vector<bool> selected{false, true, true};

    QStringList SourceNames() const override { return names; }
    // Returns the name of the first selected source, or an empty string when none is selected.
    QString SelectedSource() const override {
        for (int i = 0; i < names.size(); ++i)
            if (selected[static_cast<std::size_t>(i)])
                return names[i];
        return {};
    }
    // Selects every source whose name equals `name` and clears the rest. It reports success even
    // for an unknown name, which leaves nothing selected.
    bool SelectSource(const QString& name) override {
        for (int i = 0; i < names.size(); ++i)
            selected[static_cast<std::size_t>(i)] = names[i] == name;
        return true;
    }
    // .at throws on an index outside the three sources.
    bool GetSourceVolume(int index, double& f) const override {
        f = volumes.at(static_cast<std::size_t>(index));
        return true;
    }
    bool SetSourceVolume(int index, double f) override {
        volumes.at(static_cast<std::size_t>(index)) = f;
        return true;
    }
};

TEST(RecordMixerTest, SourceSelectionAndVolumeRoundTrip) {
    TestCaptureDevice device(TestCaptureDevice::ToneThenSilence(kRate, 2, 1000, 0.5, 1, 1), kRate,
                             2);
    CutbayFixture fixture;
    edit::RegisterRecordingObjects();
    // The model takes ownership of the mixer. The raw pointer stays valid while the model lives,
    // so the test can inspect the mixer through it.
    auto mixerOwned = std::make_unique<FakeMixer>();
    FakeMixer* mixer = mixerOwned.get();
    auto recorder = MakeRecorder(TestHome() + QStringLiteral("/m.wav"), 16);
    CRecordModel model(query<edit::IAudioSink>(recorder), kRate, 2, 16, std::move(mixerOwned));
    model.Start();
    EXPECT_EQ(model.Sources(), mixer->names);
    // The current source is index 1, the first selected one, and its volume 0.25 shows as slider
    // 250.
    EXPECT_EQ(model.CurrentSource(), 1);
    EXPECT_EQ(model.SliderValue(), 250);
    model.SelectSource(0);
    EXPECT_EQ(mixer->SelectedSource(), QStringLiteral("Mikrofon"));
    EXPECT_EQ(mixer->selected, (std::vector<bool>{true, false, false}));
    // Selecting source 0 loads its volume, 0.8, as 800.
    EXPECT_EQ(model.SliderValue(), 800);
    model.SetSlider(370);
    // The slider value 370 is written to the current source as 370 / 1000 = 0.37.
    EXPECT_DOUBLE_EQ(mixer->volumes[0], 0.37);
    model.SelectSource(1);
    // Selecting index 1 by name also selects index 2, since both are named Line-In.
    EXPECT_EQ(mixer->selected, (std::vector<bool>{false, true, true}));
    model.SelectSource(0);
    EXPECT_EQ(model.SliderValue(), 370);
    // Half a step rounds away from zero.
    mixer->volumes[0] = 0.3705;
    model.SelectSource(0);
    EXPECT_EQ(model.SliderValue(), 371);
    model.Close();
}

TEST(RecordMixerTest, AnInputWithoutMixerHasOneStandardLineWithAGain) {
    TestCaptureDevice device(TestCaptureDevice::ToneThenSilence(kRate, 1, 1000, 0.5, 2, 0), kRate,
                             1);
    CutbayFixture fixture;
    // The test input has no mixer, so CAudioMixer offers a single line named Standard whose volume
    // acts as a gain.
    CAudioMixer mixer;
    mixer.OpenByName(QStringLiteral("default"));
    ASSERT_EQ(mixer.SourceNames(), QStringList{QStringLiteral("Standard")});
    EXPECT_EQ(mixer.SelectedSource(), QStringLiteral("Standard"));
    double none = 0;
    // Index 1 does not exist and is refused with false.
    EXPECT_FALSE(mixer.GetSourceVolume(1, none));
    ASSERT_TRUE(mixer.SetSourceVolume(0, 0.25));
    double v = 0;
    ASSERT_TRUE(mixer.GetSourceVolume(0, v));
    EXPECT_DOUBLE_EQ(v, 0.25);

    // The gain shows in the samples and on the meters: a half-scale tone at
    // a quarter reads -18 dB.
    auto recorder = MakeRecorder(TestHome() + QStringLiteral("/g.wav"), 16);
    auto owned = std::make_unique<CAudioMixer>();
    owned->OpenByName(QStringLiteral("default"));
    CRecordModel model(query<edit::IAudioSink>(recorder), kRate, 1, 16, std::move(owned));
    model.Start();
    model.SetSlider(250);
    // Half scale is -6.02 dB, and a gain of 0.25 adds 20 · log10(0.25) ≈ -12.04 dB, for -18.06 dB
    // in all. WaitFor retries until the meter shows that within 0.3 dB.
    ASSERT_TRUE(WaitFor([&] { return model.Tick() && std::abs(model.LeftDb() + 18.06) < 0.3; }, 3s))
        << model.LeftDb();
    model.Close();
}

// ---------------------------------------------------------------- recording

class RecordingTest : public ::testing::Test {
protected:
    // Collects the messages the code shows, so tests can check them instead of a user seeing them.
    CutbayFixture fixture;
    // Each test registers the recording objects before it creates a recorder.
    void SetUp() override { edit::RegisterRecordingObjects(); }
};

TEST_F(RecordingTest, TheWavMatchesTheInputAndTheMetersFollowIt) {
    // A half-scale 1 kHz tone for 1.5 s, then silence.
    const auto input = TestCaptureDevice::ToneThenSilence(kRate, 2, 1000, 0.5, 1.5, 3);
    TestCaptureDevice device(input, kRate, 2);
    const QString target = TestHome() + QStringLiteral("/take.wav");
    auto recorder = MakeRecorder(target, 16);
    CRecordModel model(query<edit::IAudioSink>(recorder), kRate, 2, 16, nullptr);
    model.Start();
    model.Record();
    EXPECT_TRUE(model.CanKeep());
    // During the tone: about -6 dB on both meters.
    ASSERT_TRUE(WaitFor([&] { return model.Tick() && model.Position() > kRate / 2; }, 3s));
    EXPECT_NEAR(model.LeftDb(), -6.02, 0.2);
    EXPECT_NEAR(model.RightDb(), -6.02, 0.2);
    // Into the silence: -100.
    ASSERT_TRUE(WaitFor([&] { return model.Tick() && model.Position() >= 2 * kRate; }, 4s));
    EXPECT_EQ(model.LeftDb(), -100.0);
    EXPECT_EQ(model.RightDb(), -100.0);
    EXPECT_TRUE(model.PositionText().startsWith(QStringLiteral("00:00:02:")))
        << model.PositionText().toStdString();
    // After Close the worker has finished and the file is complete, so it can be read below.
    model.Close();
    EXPECT_TRUE(model.shared().finished.load());
    EXPECT_FALSE(model.Failed());

    const Wave w = ReadWave(target);
    ASSERT_TRUE(w.valid);
    EXPECT_EQ(w.rate, kRate);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.bits, 16);
    const auto frames = static_cast<std::int64_t>(w.samples.size() / 2);
    // The file holds exactly the frames the model counted.
    EXPECT_EQ(frames, model.Position());
    // The recording starts a little way into the input, up to a quarter second here, so its offset
    // is searched first.
    const long offset = FindOffset(w.samples, input, 2, kRate / 4);
    ASSERT_GE(offset, 0) << "the recording is not the input";
    for (std::size_t i = 0; i < w.samples.size(); ++i) {
        const std::size_t at = static_cast<std::size_t>(offset * 2) + i;
        // Past the end of the test input the device delivers silence, so those samples must be 0.
        const int want = at < input.size() ? input[at] : 0;
        ASSERT_EQ(w.samples[i], want) << "sample " << i;
    }
    const auto probed = Probe(target);
    ASSERT_TRUE(probed);
    EXPECT_NEAR(probed->duration, static_cast<double>(frames) / kRate, 0.01);
}

TEST_F(RecordingTest, PauseStopsThePositionWhileTheMetersMove) {
    const auto input = TestCaptureDevice::ToneThenSilence(kRate, 1, 1000, 0.5, 1.0, 3);
    TestCaptureDevice device(input, kRate, 1);
    auto recorder = MakeRecorder(TestHome() + QStringLiteral("/p.wav"), 16);
    CRecordModel model(query<edit::IAudioSink>(recorder), kRate, 1, 16, nullptr);
    model.Start();
    model.Record();
    ASSERT_TRUE(WaitFor([&] { return model.Tick() && model.Position() > kRate / 4; }, 3s));
    model.Pause();
    std::this_thread::sleep_for(100ms); // the block being written ends
    // One Tick after the pause settles the position and its text, and both must then stand still.
    model.Tick();
    const auto paused = model.Position();
    const QString text = model.PositionText();
    // The paused meter still follows the input, so it reads the tone at about -6 dB.
    EXPECT_NEAR(model.LeftDb(), -6.02, 0.2);
    // The tone ends while paused: the meters fall to -100, the position
    // stands.
    ASSERT_TRUE(WaitFor([&] { return model.Tick() && model.LeftDb() == -100.0; }, 3s));
    EXPECT_EQ(model.Position(), paused);
    EXPECT_EQ(model.PositionText(), text);
    model.Record();
    // Recording again must count on from the paused position.
    ASSERT_TRUE(WaitFor([&] { return model.Tick() && model.Position() > paused + kRate / 4; }, 3s));
    model.Close();
}

TEST_F(RecordingTest, ClosingReturnsOnlyAfterTheWorkerFinished) {
    TestCaptureDevice device(TestCaptureDevice::ToneThenSilence(kRate, 2, 1000, 0.5, 1, 1), kRate,
                             2);
    // Three rounds of 24-bit stereo, each closed as soon as the first frames are in. A Close that
    // returned before the worker's finish would show up as a missing target or a leftover part
    // file.
    for (int round = 0; round < 3; ++round) {
        const QString target = TestHome() + QStringLiteral("/c%1.wav").arg(round);
        auto recorder = MakeRecorder(target, 24);
        CRecordModel model(query<edit::IAudioSink>(recorder), kRate, 2, 24, nullptr);
        model.Start();
        model.Record();
        ASSERT_TRUE(WaitFor([&] { return model.Position() > 0; }, 3s));
        model.Close();
        EXPECT_TRUE(model.shared().finished.load());
        // FinishStream ran: the file is in place, complete.
        EXPECT_TRUE(QFileInfo::exists(target));
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));
        // Two values per stereo frame, so half the samples equals the model's position.
        EXPECT_EQ(ReadWave(target).samples.size() / 2, static_cast<std::size_t>(model.Position()));
    }
}

TEST_F(RecordingTest, AnInputThatCannotBeOpenedShowsMessage150) {
    TestCaptureDevice none;
    auto recorder = MakeRecorder(TestHome() + QStringLiteral("/f.wav"), 16);
    CRecordModel model(query<edit::IAudioSink>(recorder), kRate, 2, 16, nullptr);
    model.Start();
    // Tick turns false once the open failure is seen. Calling Tick again must not show the message
    // a second time.
    ASSERT_TRUE(WaitFor([&] { return !model.Tick(); }, 3s));
    EXPECT_FALSE(model.Tick()); // shown once
    ASSERT_EQ(fixture.messages.size(), 1);
    EXPECT_EQ(fixture.messages[0], QStringLiteral("Fehler beim Öffnen des Aufnahmelaufwerks "));
    model.Close();
}

// ---------------------------------------------------------------- the flow

struct Track {
    std::shared_ptr<edit::ITimelineTrack> track;
    // GetClipCount's result is not checked; n stays 0 if the call fails.
    int clips() const {
        int n = 0;
        track->GetClipCount(n);
        return n;
    }
};

// Track 1 of the document's timeline, the track these tests record into.
Track AudioTrack(cutbay::CVideoDoc& doc) {
    Track t;
    EXPECT_EQ(doc.GetTimeline()->GetTrack(1, t.track), S_OK);
    return t;
}

TEST_F(RecordingTest, KeepInsertsTheTakeAtTheCursorAndUndoRemovesIt) {
    TestCaptureDevice device(TestCaptureDevice::ToneThenSilence(kRate, 2, 1000, 0.5, 2, 2), kRate,
                             2);
    cutbay::CVideoDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    Track t = AudioTrack(doc);
    const QString music = SpecialFolderPath(SpecialFolder::Music);
    // REFERENCE_TIME counts 10,000,000 units per second, the scale the clip length check below
    // also uses.
    const REFERENCE_TIME cursor = 30000000; // 3 s

    QStringList proposed;
    std::int64_t recorded = 0;
    cutbay::RecordUi ui;
    // The format step only records the proposed target and accepts it unchanged.
    ui.format = [&](cutbay::CFormatModel& f) {
        proposed << f.target;
        return true;
    };
    // Stands in for the record dialog. It runs the model until at least one second is recorded,
    // closes it and reports Accepted, which keeps the take.
    ui.record = [&](CRecordModel& m) {
        m.Start();
        m.Record();
        EXPECT_TRUE(WaitFor([&] { return m.Tick() && m.Position() >= kRate; }, 3s));
        m.Close();
        recorded = m.Position();
        return int(QDialog::Accepted);
    };
    // Every mixer request gets a FakeMixer, whatever index it asks for.
    ui.mixer = [](int) { return std::make_unique<FakeMixer>(); };

    const auto depth = doc.UndoDepth();
    ASSERT_TRUE(cutbay::RecordIntoTrack(doc, t.track, cursor, ui));
    ASSERT_EQ(t.clips(), 1);
    std::uint64_t h = 0;
    t.track->GetFirstClip(h);
    REFERENCE_TIME start = 0, stop = 0;
    t.track->GetClipTimes(h, start, stop);
    EXPECT_EQ(start, cursor);
    // The clip must be as long as the recorded frames, 1e7 / 44100 ≈ 227 units per frame, within
    // one frame.
    EXPECT_NEAR(static_cast<double>(stop - start), recorded * 1e7 / kRate, 1e7 / kRate + 1);
    std::shared_ptr<edit::ITimelineClip> clip;
    t.track->GetClip(h, clip);
    std::string file;
    clip->GetFileName(file);
    EXPECT_EQ(QString::fromStdString(file), music + QStringLiteral("/Aufnahme1.wav"));
    EXPECT_EQ(ReadWave(QString::fromStdString(file)).samples.size() / 2,
              static_cast<std::size_t>(recorded));
    // The whole take is a single undo step.
    EXPECT_EQ(doc.UndoDepth(), depth + 1);

    doc.OnEditUndo();
    // The track is looked up again from the timeline after the undo, before its clips are counted.
    t = AudioTrack(doc);
    EXPECT_EQ(t.clips(), 0);

    // The next take proposes the next free name.
    ui.record = [](CRecordModel& m) {
        m.Start();
        m.Close();
        return int(QDialog::Rejected);
    };
    // Aufnahme1.wav stays in the music folder after the undo, so the second format step must
    // propose Aufnahme2.wav. This take is rejected without recording.
    EXPECT_FALSE(cutbay::RecordIntoTrack(doc, t.track, cursor, ui));
    ASSERT_EQ(proposed.size(), 2);
    EXPECT_EQ(proposed[0], music + QStringLiteral("/Aufnahme1.wav"));
    EXPECT_EQ(proposed[1], music + QStringLiteral("/Aufnahme2.wav"));
}

TEST_F(RecordingTest, DiscardInsertsNothing) {
    TestCaptureDevice device(TestCaptureDevice::ToneThenSilence(kRate, 2, 1000, 0.5, 2, 0), kRate,
                             2);
    cutbay::CVideoDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    Track t = AudioTrack(doc);
    cutbay::RecordUi ui;
    ui.format = [](cutbay::CFormatModel&) { return true; };
    // Returns Rejected without calling Close. The flow must then insert nothing, add no undo step
    // and show no message.
    ui.record = [](CRecordModel& m) {
        m.Start();
        m.Record();
        EXPECT_TRUE(WaitFor([&] { return m.Position() >= kRate / 2; }, 3s));
        return int(QDialog::Rejected); // "Verwerfen"
    };
    ui.mixer = [](int) { return std::make_unique<FakeMixer>(); };
    const auto depth = doc.UndoDepth();
    EXPECT_FALSE(cutbay::RecordIntoTrack(doc, t.track, 0, ui));
    EXPECT_EQ(t.clips(), 0);
    EXPECT_EQ(doc.UndoDepth(), depth);
    EXPECT_TRUE(fixture.messages.isEmpty());
}

TEST_F(RecordingTest, TheDialogEndsWithMessage150WhenCaptureFails) {
    TestCaptureDevice none;
    cutbay::CVideoDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    Track t = AudioTrack(doc);
    cutbay::RecordUi ui;
    ui.format = [](cutbay::CFormatModel&) { return true; };
    ui.mixer = [](int) { return std::make_unique<FakeMixer>(); };
    // The real dialog: its timer sees the failure and ends it.
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(cutbay::RecordIntoTrack(doc, t.track, 0, ui));
    // The dialog must end on its own within 5 s, without waiting for a user.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    EXPECT_EQ(t.clips(), 0);
    ASSERT_EQ(fixture.messages.size(), 1);
    // The one message shown is the device-failure string from the resources.
    EXPECT_EQ(fixture.messages[0], LoadStr(resources::IDS_CB_RECORD_DEVICE_FAILED));
}

TEST_F(RecordingTest, TheDialogShowsTheModelBlueWithWhiteTexts) {
    TestCaptureDevice device(TestCaptureDevice::ToneThenSilence(kRate, 2, 1000, 0.5, 2, 0), kRate,
                             2);
    auto recorder = MakeRecorder(TestHome() + QStringLiteral("/d.wav"), 16);
    CRecordModel model(query<edit::IAudioSink>(recorder), kRate, 2, 16,
                       std::make_unique<FakeMixer>());
    // The dialog is built on the model, and its colours are checked before it is shown.
    cutbay::CRecordDlg dlg(model);
    EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(16, 74, 168));
    EXPECT_EQ(dlg.palette().color(QPalette::WindowText), QColor(Qt::white));
    int result = -1;
    // Posted with a zero timer, so the click runs inside DoModal's event loop. 600 ms after the
    // button named 1073 is clicked, the meter, slider and position label are checked and the
    // dialog is accepted.
    QTimer::singleShot(0, &dlg, [&] {
        dlg.findChild<QPushButton*>(QStringLiteral("1073"))->click();
        QTimer::singleShot(600, &dlg, [&] {
            auto* left = dlg.findChild<cutbay::CLevelMeterCtrl*>(QStringLiteral("1067"));
            EXPECT_NEAR(left->Level(), -6.02, 0.2);
            auto* slider = dlg.findChild<QSlider*>(QStringLiteral("1025"));
            // FakeMixer's selected Line-In volume, 0.25, shows as 250.
            EXPECT_EQ(slider->value(), 250);
            EXPECT_NE(dlg.findChild<QLabel*>(QStringLiteral("1068"))->text(),
                      QStringLiteral("00:00:00:000"));
            dlg.accept();
        });
    });
    result = dlg.DoModal();
    EXPECT_EQ(result, QDialog::Accepted);
    // After DoModal returns, the model's worker has finished.
    EXPECT_TRUE(model.shared().finished.load());
}

// ---------------------------------------------------------------- format

TEST_F(RecordingTest, FormatValuesComeFromAndGoToTheProfile) {
    {
        cutbay::CFormatModel f;
        EXPECT_EQ(f.sampleRate, 44100);
        EXPECT_EQ(f.bitsPerSample, 16);
        EXPECT_EQ(f.channels, 2);
        // Resolution index 1 stands for 16 bits; index 0 is 8 bits and index 2 is 24, as the
        // Accept calls show.
        EXPECT_EQ(f.ResolutionIndex(), 1);
        QString message;
        // The rejected rates are zero, above 512000, not a number, empty, negative and fractional.
        // Each must give the bad-rate message.
        struct Bad {
            const char* rate;
        } bad[] = {{"0"}, {"512001"}, {"abc"}, {""}, {"-5"}, {"44100.5"}};
        for (const auto& b : bad) {
            EXPECT_FALSE(f.Accept(f.target, QString::fromLatin1(b.rate), 2, false, message))
                << b.rate;
            EXPECT_EQ(message, LoadStr(resources::IDS_CB_RECORD_BAD_RATE));
        }
        // An empty target is refused, and so is a target in a folder that does not exist.
        EXPECT_FALSE(f.Accept(QString(), QStringLiteral("48000"), 2, false, message));
        EXPECT_FALSE(f.Accept(TestHome() + QStringLiteral("/missing/x.wav"),
                              QStringLiteral("48000"), 2, false, message));
        // Nothing stored by a refusal.
        EXPECT_EQ(cutbay::CFormatModel().sampleRate, 44100);
        // Spaces around the rate are accepted. Resolution index 2 gives 24 bits, and false gives
        // one channel.
        ASSERT_TRUE(f.Accept(f.target, QStringLiteral(" 48000 "), 2, false, message));
        EXPECT_EQ(f.bitsPerSample, 24);
        EXPECT_EQ(f.channels, 1);
    }
    // A new model reads the values the accepted one stored in the settings.
    cutbay::CFormatModel again;
    EXPECT_EQ(again.sampleRate, 48000);
    EXPECT_EQ(again.bitsPerSample, 24);
    EXPECT_EQ(again.channels, 1);
    RegKey key(Hive::CurrentUser, QStringLiteral("Software\\Zevlo\\Cutbay\\RecordFormatDlg"));
    // The resolution is stored as bits, 24, not as the combo index.
    EXPECT_EQ(key.readDword(QStringLiteral("Resolution"), 0), 24u);
    // A value the dialog cannot show falls back to its default.
    key.writeDword(QStringLiteral("Resolution"), 12);
    EXPECT_EQ(cutbay::CFormatModel().bitsPerSample, 16);
}

// ---------------------------------------------------------------- killed

TEST(RecordingKilledTest, AKilledRecordingLeavesAReadableWav) {
    // Ten seconds of tone, longer than the child records before it is killed.
    TestCaptureDevice device(TestCaptureDevice::ToneThenSilence(kRate, 2, 1000, 0.5, 10, 0), kRate,
                             2);
    const QString target = TestHome() + QStringLiteral("/killed.wav");
    QProcess child;
    // The arguments are target, rate, channels and bits, in the order the child program reads
    // them.
    child.start(QStringLiteral(ZEVLO_RECORD_CHILD),
                {target, QString::number(kRate), QStringLiteral("2"), QStringLiteral("16")});
    ASSERT_TRUE(child.waitForStarted(5000));
    ASSERT_TRUE(child.waitForReadyRead(5000));
    // Only once this line arrives is there data in the part file to time against.
    ASSERT_EQ(child.readLine().trimmed(), QByteArray("recording"));
    const auto began = std::chrono::steady_clock::now();
    // Two seconds of recording, then SIGKILL. The child gets no chance to finish the stream, so
    // whatever is on disk must already be a readable WAV.
    std::this_thread::sleep_for(2s);
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    // Measured from the "recording" line to the kill, the span the file should cover.
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_TRUE(child.waitForFinished(5000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    const QString part = target + QStringLiteral(".part");
    // The part file stays behind because FinishStream never ran.
    ASSERT_TRUE(QFileInfo::exists(part));
    const auto probed = Probe(part);
    ASSERT_TRUE(probed) << "ffprobe cannot read the killed recording";
    // The probed duration must be within half a second of the time recorded.
    EXPECT_NEAR(probed->duration, elapsed, 0.5);
    const Wave w = ReadWave(part);
    ASSERT_TRUE(w.valid);
    // The header's data size must cover every byte after the header, so it was kept current while
    // recording.
    EXPECT_EQ(44 + static_cast<qint64>(w.dataSize), w.fileSize);
}

} // namespace
} // namespace zevlo::test

namespace zevlo::test {
namespace {

TEST_F(RecordingTest, TheFormatDialogRefusesABadRateAndTakesAGoodOne) {
    cutbay::CFormatModel model;
    cutbay::CFormatDlg dlg(model);
    // Child widgets are found by their numeric object names.
    auto* target = dlg.findChild<QLineEdit*>(QStringLiteral("1080"));
    auto* rate = dlg.findChild<QLineEdit*>(QStringLiteral("1076"));
    auto* resolution = dlg.findChild<QComboBox*>(QStringLiteral("1077"));
    auto* mono = dlg.findChild<QRadioButton*>(QStringLiteral("1078"));
    auto* stereo = dlg.findChild<QRadioButton*>(QStringLiteral("1079"));
    ASSERT_TRUE(target && rate && resolution && mono && stereo);
    // The proposed target is the first free take name in the music folder.
    EXPECT_EQ(target->text(),
              SpecialFolderPath(SpecialFolder::Music) + QStringLiteral("/Aufnahme1.wav"));
    EXPECT_EQ(rate->text(), QStringLiteral("44100"));
    EXPECT_EQ(resolution->currentIndex(), 1);
    EXPECT_TRUE(stereo->isChecked());

    // 600000 lies above the accepted rate range, so accept shows the bad-rate message and the
    // dialog result is not Accepted.
    rate->setText(QStringLiteral("600000"));
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(fixture.messages.size(), 1);
    EXPECT_EQ(fixture.messages[0], LoadStr(resources::IDS_CB_RECORD_BAD_RATE));

    // Combo index 0 and the mono button give 8 bits and one channel.
    rate->setText(QStringLiteral("22050"));
    resolution->setCurrentIndex(0);
    mono->setChecked(true);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(model.sampleRate, 22050);
    EXPECT_EQ(model.bitsPerSample, 8);
    EXPECT_EQ(model.channels, 1);
    // The accepted values are stored, so a new model starts at 22050.
    EXPECT_EQ(cutbay::CFormatModel().sampleRate, 22050);
}

} // namespace
} // namespace zevlo::test

namespace zevlo::test {
namespace {

// A sink that takes its time to finish, as a slow disk would.
class SlowFinishSink final : public edit::IAudioSink {
public:
    // Atomic because it is set by whichever thread calls FinishStream and read by the test thread.
    std::atomic<bool> finished{false};
    HRESULT WriteBlock(const std::int16_t*, std::int64_t) override { return S_OK; }
    HRESULT StartStream() override { return S_OK; }
    // Sleeps 400 ms before reporting done, so a Close that did not wait would return before
    // `finished` is set.
    HRESULT FinishStream() override {
        std::this_thread::sleep_for(400ms);
        finished = true;
        return S_OK;
    }
    HRESULT PrepareStream(std::int32_t, std::int16_t) override { return S_OK; }
};

TEST_F(RecordingTest, ClosingWaitsForASlowFinish) {
    TestCaptureDevice device(TestCaptureDevice::ToneThenSilence(kRate, 2, 1000, 0.5, 1, 1), kRate,
                             2);
    auto sink = std::make_shared<SlowFinishSink>();
    CRecordModel model(sink, kRate, 2, 16, nullptr);
    model.Start();
    model.Record();
    ASSERT_TRUE(WaitFor([&] { return model.Position() > 0; }, 3s));
    const auto begin = std::chrono::steady_clock::now();
    model.Close();
    // 350 ms leaves a margin below the 400 ms sleep for clock and timer coarseness.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 350ms);
    EXPECT_TRUE(sink->finished.load());
    EXPECT_TRUE(model.shared().finished.load());
}

} // namespace
} // namespace zevlo::test
