/*
 * Tests the four audio effects, their factory registration, their saved state, effect-chain blobs
 * and a render that applies a track's chain. Small helpers make interleaved sine tones, measure
 * one channel's RMS over a time window, and push samples through an effect in blocks of changing
 * size. Most effect tests follow the same order: `SetFormat`, then `SetParameter`, then `Feed`,
 * then a measurement of the result. The chain tests save effects into a blob and load it back,
 * both whole and damaged. The last test renders a timeline whose track property holds a chain.
 */
#include "editlib/EditFixtures.h"

#include "editlib/effects/AudioEffects.h"
#include "editlib/effects/EffectChain.h"
#include "encoding/WMVTargetHandler.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace zevlo;
using namespace zevlo::edit;
using namespace zevlo::test;

namespace {

// Fills an interleaved buffer with the same sine on every channel. The frame count is
// `seconds*rate` truncated, so 1.0 s at 48000 Hz gives 48000 frames.
std::vector<float> Tone(double freq, double amplitude, int rate, int channels, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> s(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * freq *
                                                        static_cast<double>(i) / rate));
    return s;
}

// RMS of one channel between two times.
double Rms(const std::vector<float>& s, int rate, int channels, int channel, double from,
           double to) {
    // Reads frames `[from*rate, to*rate)` of a single channel. An empty window returns 0 instead
    // of dividing by zero.
    double sum = 0;
    std::size_t n = 0;
    for (auto i = static_cast<std::size_t>(from * rate); i < static_cast<std::size_t>(to * rate);
         ++i, ++n) {
        const double v =
            s[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
        sum += v * v;
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

// Processes in blocks of uneven length, as the render engine may call.
void Feed(IAudioEffect& e, std::vector<float>& s, int channels) {
    // Block sizes follow `block*3 % 1021 + 1`: 1, 4, 13, 40, 121, 364, 72, 217, 652 and so on,
    // always between 1 and 1021, with the last block clipped to the frames left. This makes an
    // effect carry its state across many uneven block boundaries.
    const int frames = static_cast<int>(s.size()) / channels;
    int done = 0, block = 1;
    while (done < frames) {
        const int n = std::min(block, frames - done);
        e.Process(s.data() + static_cast<std::size_t>(done) * channels, n);
        done += n;
        block = block * 3 % 1021 + 1;
    }
}

// Converts an amplitude ratio to decibels. A ratio of 2 gives about 6.02 dB, and a ratio of 0
// gives minus infinity.
double Db(double ratio) {
    return 20 * std::log10(ratio);
}

class Effects : public ::testing::Test {
protected:
    // Registration has to come first, or `CoCreateInstance` and `Make` cannot build the effects by
    // class identifier.
    void SetUp() override { RegisterAudioEffects(); }
};

// For every class, creation succeeds, at least three presets exist, 7999 Hz and zero channels are
// refused with E_INVALIDARG, and 22050 Hz mono is accepted.
TEST_F(Effects, AreMadeByTheFactoryUnderTheirClassIdentifiers) {
    for (const Guid& clsid :
         {CLSID_EchoEffect, CLSID_HallEffect, CLSID_EqualizerEffect, CLSID_EnhancerEffect}) {
        std::shared_ptr<IAudioEffect> e;
        ASSERT_EQ(CoCreateInstance(clsid, e), S_OK) << clsid.toString();
        auto presets = query<IEffectPresets>(e);
        ASSERT_TRUE(presets);
        EXPECT_GE(presets->PresetCount(), 3);
        EXPECT_EQ(e->SetFormat(7999, 2), E_INVALIDARG);
        EXPECT_EQ(e->SetFormat(44100, 0), E_INVALIDARG);
        EXPECT_EQ(e->SetFormat(22050, 1), S_OK);
    }
}

// An impulse of 1.0 sits in the first frame of every channel. With dry 100, wet 80 and feedback
// 50, the impulse stays at 1.0, the first repeat is 0.8, and the second repeat is 0.8*0.5 = 0.4,
// one delay later. For example, 250 ms at 48000 Hz puts the repeat at frame 12000, and 33 ms at
// 96000 Hz puts it at frame 3168.
TEST_F(Effects, EchoRepeatsAnImpulseAfterItsDelay) {
    // Table: rate, channels, delay in ms. The first repeat lies at the delay
    // (within 1 ms) with the wet share, the second one feedback later.
    struct Case {
        int rate, channels;
        float delay;
    } cases[] = {{48000, 2, 250}, {44100, 2, 250}, {22050, 1, 250}, {96000, 2, 33}};
    for (const Case& c : cases) {
        CEchoEffect echo;
        ASSERT_EQ(echo.SetFormat(c.rate, c.channels), S_OK);
        echo.SetParameter(CEchoEffect::Delay, c.delay);
        echo.SetParameter(CEchoEffect::Feedback, 50);
        echo.SetParameter(CEchoEffect::Wet, 80);
        echo.SetParameter(CEchoEffect::Dry, 100);
        std::vector<float> s(static_cast<std::size_t>(c.rate) * c.channels, 0.0f);
        for (int ch = 0; ch < c.channels; ++ch)
            s[static_cast<std::size_t>(ch)] = 1.0f;
        Feed(echo, s, c.channels);
        // The loudest sample after the impulse itself.
        std::size_t at = 1;
        // Scans channel 0 from frame 1 on. The strict comparison keeps the earliest frame on ties.
        for (std::size_t i = 1; i < s.size() / c.channels; ++i)
            if (std::abs(s[i * c.channels]) > std::abs(s[at * c.channels]))
                at = i;
        const double ms = 1000.0 * static_cast<double>(at) / c.rate;
        EXPECT_NEAR(ms, c.delay, 1.0) << c.rate;
        EXPECT_NEAR(s[at * c.channels], 0.8, 1e-6);
        EXPECT_NEAR(s[0], 1.0, 1e-6);
        const auto second = static_cast<std::size_t>(2 * at);
        EXPECT_NEAR(s[second * c.channels], 0.4, 1e-6);
        // Halfway between the impulse and its first repeat, the output must be exactly silent.
        EXPECT_NEAR(s[(at / 2) * c.channels], 0.0, 1e-9);
    }
}

TEST_F(Effects, EqualizerRaisesItsBandAndLeavesOthers) {
    for (int rate : {44100, 48000}) {
        // Level is the RMS of channel 1 over the second half second, which skips the filter's
        // settling, divided by the tone's ideal RMS of 0.05/√2 ≈ 0.0354. A +12 dB boost should
        // give a ratio near 3.98.
        auto level = [&](float boostDb, double freq) {
            CEqualizerEffect eq;
            eq.SetFormat(rate, 2);
            eq.SetParameter(5, boostDb); // the 1 kHz band
            auto s = Tone(freq, 0.05, rate, 2, 1.0);
            Feed(eq, s, 2);
            return Rms(s, rate, 2, 1, 0.5, 1.0) / (0.05 / std::sqrt(2.0));
        };
        EXPECT_NEAR(Db(level(12, 1000)), 12, 0.5) << rate;
        EXPECT_NEAR(Db(level(-12, 1000)), -12, 0.5) << rate;
        EXPECT_NEAR(Db(level(12, 100)), 0, 1.0) << rate;
        EXPECT_NEAR(Db(level(12, 10000)), 0, 1.0) << rate;
        EXPECT_NEAR(Db(level(0, 1000)), 0, 0.01) << rate;
    }
    // A rate that cannot carry the top bands leaves them out and stays stable.
    CEqualizerEffect eq;
    eq.SetFormat(8000, 1);
    for (int b = 0; b < CEqualizerEffect::kBands; ++b)
        eq.SetParameter(b, 12);
    auto s = Tone(440, 0.01, 8000, 1, 1.0);
    Feed(eq, s, 1);
    for (float v : s)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_LT(Rms(s, 8000, 1, 0, 0.5, 1.0), 0.2);
}

// Reverberation time of an impulse response in the middle frequencies (a
// band around 700 Hz, as rooms are measured; damping shortens the highs)
// from its backward-integrated energy: the time from -5 dB to -25 dB, three
// times.
double Rt60(std::vector<float> s, int rate, int channels) {
    // First narrows the signal with a biquad band-pass at 700 Hz (Q 0.7, alpha = sin(w)/(2Q)). Its
    // b1 coefficient is zero, so only the `x2` term appears. The filter runs in place on a copy,
    // because `s` is taken by value.
    const std::size_t frames = s.size() / static_cast<std::size_t>(channels);
    {
        const double w = 2 * std::numbers::pi * 700 / rate, alpha = std::sin(w) / (2 * 0.7);
        const double a0 = 1 + alpha, b0 = alpha / a0, b2 = -alpha / a0;
        const double a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
        for (int c = 0; c < channels; ++c) {
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (std::size_t i = 0; i < frames; ++i) {
                float& v = s[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
                const double y = b0 * v + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = v;
                y2 = y1;
                y1 = y;
                v = static_cast<float>(y);
            }
        }
    }
    // The extra zero entry at `energy[frames]` seeds the backward sum. After the loop, `energy[i]`
    // holds all the energy from frame i to the end.
    std::vector<double> energy(frames + 1, 0.0);
    // `i-- > 0` counts down from frames-1 to 0 without the unsigned index wrapping.
    for (std::size_t i = frames; i-- > 0;) {
        double e = 0;
        for (int c = 0; c < channels; ++c) {
            const double v =
                s[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
            e += v * v;
        }
        energy[i] = energy[i + 1] + e;
    }
    // The -5 dB and -25 dB times are the first frames whose remaining energy falls that far below
    // the total. A 20 dB drop times three estimates a 60 dB drop.
    double t5 = -1, t25 = -1;
    for (std::size_t i = 0; i < frames; ++i) {
        const double db = 10 * std::log10(energy[i] / energy[0]);
        if (t5 < 0 && db <= -5)
            t5 = static_cast<double>(i) / rate;
        if (t25 < 0 && db <= -25) {
            t25 = static_cast<double>(i) / rate;
            break;
        }
    }
    // For example, t5 = 0.10 s and t25 = 0.43 s give 3*0.33 = 0.99 s. The result is -1 when -25 dB
    // is never reached.
    return t25 > 0 && t5 >= 0 ? 3 * (t25 - t5) : -1;
}

TEST_F(Effects, HallDecaysOverItsReverberationTime) {
    struct Case {
        int rate, channels;
        float t60, size, damping;
    } cases[] = {{48000, 2, 1.0f, 50, 40}, {44100, 2, 2.5f, 80, 20}, {32000, 1, 0.5f, 20, 60}};
    for (const Case& c : cases) {
        CHallEffect hall;
        hall.SetFormat(c.rate, c.channels);
        hall.SetParameter(CHallEffect::DecayTime, c.t60);
        hall.SetParameter(CHallEffect::RoomSize, c.size);
        hall.SetParameter(CHallEffect::Damping, c.damping);
        hall.SetParameter(CHallEffect::PreDelay, 0);
        hall.SetParameter(CHallEffect::Wet, 100);
        hall.SetParameter(CHallEffect::Dry, 0);
        // The buffer holds twice the decay time plus half a second, so the tail has room to fall
        // past -25 dB. For example, 1.0 s at 48000 Hz gives 120000 frames. Only the wet signal is
        // kept, so the click itself does not sway the estimate.
        std::vector<float> s(static_cast<std::size_t>(c.rate * (c.t60 * 2 + 0.5)) * c.channels);
        for (int ch = 0; ch < c.channels; ++ch)
            s[static_cast<std::size_t>(ch)] = 1.0f;
        Feed(hall, s, c.channels);
        const double rt = Rt60(s, c.rate, c.channels);
        EXPECT_NEAR(rt, c.t60, 0.2 * c.t60) << c.rate << " Hz, " << c.t60 << " s";
    }
}

// A 100 ms pre-delay at 48000 Hz means the first 4800 frames after the click, which is 9600
// interleaved samples, must be silent. The check starts at sample 2, which leaves the click itself
// unchecked.
TEST_F(Effects, HallWaitsForItsPreDelayAndLengthensAClick) {
    const int rate = 48000;
    CHallEffect hall;
    hall.SetFormat(rate, 2);
    hall.SetParameter(CHallEffect::PreDelay, 100);
    hall.SetParameter(CHallEffect::DecayTime, 1.5f);
    std::vector<float> s(static_cast<std::size_t>(rate) * 2 * 2, 0.0f);
    s[0] = s[1] = 1.0f;
    Feed(hall, s, 2);
    // Nothing but the click until the pre-delay and the shortest comb passed.
    for (std::size_t i = 2; i < static_cast<std::size_t>(rate * 0.1) * 2; ++i)
        ASSERT_LT(std::abs(s[i]), 1e-9f) << i;
    // Sound well after the click, and the two sides differ.
    EXPECT_GT(Rms(s, rate, 2, 0, 0.5, 0.7), 1e-4);
    // Summing `|left - right|` over the whole buffer shows that the two sides carry different
    // reverb.
    double diff = 0;
    for (std::size_t i = 0; i < s.size(); i += 2)
        diff += std::abs(s[i] - s[i + 1]);
    EXPECT_GT(diff, 1.0);
}

TEST_F(Effects, EnhancerAddsOvertonesAndStaysBelowFullScale) {
    const int rate = 48000;
    // A 2 kHz tone above a 1 kHz corner gains energy at its third overtone.
    auto power = [&](const std::vector<float>& s, double f) {
        double re = 0, im = 0;
        for (std::size_t i = rate / 2; i < s.size() / 2; ++i) {
            const double a = 2 * std::numbers::pi * f * static_cast<double>(i) / rate;
            re += s[i * 2] * std::cos(a);
            im += s[i * 2] * std::sin(a);
        }
        return re * re + im * im;
    };
    auto plain = Tone(2000, 0.3, rate, 2, 1.0);
    CEnhancerEffect enh;
    enh.SetFormat(rate, 2);
    enh.SetParameter(CEnhancerEffect::Brilliance, 100);
    enh.SetParameter(CEnhancerEffect::Corner, 1000);
    enh.SetParameter(CEnhancerEffect::Loudness, 0);
    auto bright = plain;
    Feed(enh, bright, 2);
    EXPECT_GT(power(bright, 6000), 1000 * power(plain, 6000) + 1.0);
    // Loud input: compressed and limited, never past full scale; quiet
    // input comes out louder than it went in.
    enh.SetParameter(CEnhancerEffect::Loudness, 100);
    enh.SetParameter(CEnhancerEffect::Brilliance, 100);
    auto loud = Tone(300, 1.0, rate, 2, 1.0);
    // `Reset` clears the state left over from the first run before the loud tone goes in at full
    // scale.
    enh.Reset();
    Feed(enh, loud, 2);
    for (float v : loud)
        ASSERT_LE(std::abs(v), 1.0f);
    CEnhancerEffect soft;
    soft.SetFormat(rate, 2);
    soft.SetParameter(CEnhancerEffect::Brilliance, 0);
    soft.SetParameter(CEnhancerEffect::Loudness, 100);
    // A 0.05 tone through a fresh enhancer with loudness only must come out more than 3 dB above
    // its input RMS.
    auto quiet = Tone(300, 0.05, rate, 2, 1.0);
    Feed(soft, quiet, 2);
    EXPECT_GT(Db(Rms(quiet, rate, 2, 0, 0.5, 1.0) / (0.05 / std::sqrt(2.0))), 3.0);
}

// A saved Hall state loads into a fresh object with every parameter equal, and the load consumes
// the whole stream.
TEST_F(Effects, StatesLoadBackAndDamagedOnesAreRefused) {
    CHallEffect a;
    a.SetParameter(CHallEffect::DecayTime, 3.3f);
    a.SetParameter(CHallEffect::Wet, 12);
    const auto state = SavedState(a);
    CHallEffect b;
    CMemoryStream in(state);
    ASSERT_EQ(b.LoadState(in), S_OK);
    EXPECT_EQ(in.position(), state.size());
    for (int i = 0; i < static_cast<int>(a.Parameters().size()); ++i)
        EXPECT_EQ(b.Parameter(i), a.Parameter(i)) << i;

    // Cut short, an absurd count, values out of range.
    std::vector<std::uint8_t> cut(state.begin(), state.end() - 1);
    // The state with its last byte cut off is refused. The stream is put back to position 0, and
    // the parameters keep their defaults; DecayTime stays at 1.5.
    CMemoryStream cutIn(cut);
    CHallEffect c;
    EXPECT_EQ(c.LoadState(cutIn), E_FAIL);
    EXPECT_EQ(cutIn.position(), 0u);
    EXPECT_EQ(c.Parameter(CHallEffect::DecayTime), 1.5f);
    CMemoryStream absurd;
    absurd.WriteInt32(1 << 30);
    absurd.Seek(0);
    EXPECT_EQ(c.LoadState(absurd), E_FAIL);
    // A count of 2 followed by 1e9 and NaN still loads. The test expects the huge value to end up
    // at RoomSize's 100 and the NaN to leave DecayTime at 1.5.
    CMemoryStream wild;
    wild.WriteInt32(2);
    wild.WriteFloat(1e9f);
    wild.WriteFloat(std::nanf(""));
    wild.Seek(0);
    ASSERT_EQ(c.LoadState(wild), S_OK);
    EXPECT_EQ(c.Parameter(CHallEffect::RoomSize), 100.0f);
    EXPECT_EQ(c.Parameter(CHallEffect::DecayTime), 1.5f);
}

// ---------------------------------------------------------------- chains

std::shared_ptr<IAudioEffect> Make(const Guid& clsid) {
    // The returned code is ignored, so a failed creation gives back whatever `e` holds.
    std::shared_ptr<IAudioEffect> e;
    CoCreateInstance(clsid, e);
    return e;
}

TEST_F(Effects, ChainBlobKeepsEffectsWithTheirStatesInOrder) {
    // An empty chain is four bytes holding 4, little-endian. The leading length counts the whole
    // blob, its own four bytes included.
    EXPECT_EQ(SaveEffectChain({}), (std::vector<std::uint8_t>{4, 0, 0, 0}));

    auto first = Make(CLSID_EchoEffect);
    auto second = Make(CLSID_EchoEffect);
    auto eq = Make(CLSID_EqualizerEffect);
    first->SetParameter(CEchoEffect::Delay, 100);
    second->SetParameter(CEchoEffect::Delay, 700);
    eq->SetParameter(3, -6);
    const auto blob = SaveEffectChain({{CLSID_EchoEffect, first, 0},
                                       {CLSID_EchoEffect, second, 0},
                                       {CLSID_EqualizerEffect, eq, 2}});
    ASSERT_GE(blob.size(), 4u);
    EXPECT_EQ(blob[0] | blob[1] << 8 | blob[2] << 16 | blob[3] << 24,
              static_cast<int>(blob.size()));
    // The class identifier as the platform lays it out: first field
    // little-endian.
    EXPECT_EQ(blob[4], 0x1E);
    EXPECT_EQ(blob[7], 0x69);
    // Loading reports whether it read everything. It keeps separate instances for two links of the
    // same class, keeps each link's `image` value, and saves back byte for byte.
    bool complete = false;
    const auto chain = LoadEffectChain(blob.data(), blob.size(), &complete);
    EXPECT_TRUE(complete);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0].clsid, CLSID_EchoEffect);
    EXPECT_EQ(chain[0].effect->Parameter(CEchoEffect::Delay), 100);
    EXPECT_EQ(chain[1].effect->Parameter(CEchoEffect::Delay), 700);
    EXPECT_NE(chain[0].effect, chain[1].effect);
    EXPECT_EQ(chain[2].image, 2);
    EXPECT_EQ(chain[2].effect->Parameter(3), -6);
    EXPECT_EQ(SaveEffectChain(chain), blob);
}

TEST_F(Effects, ChainLoadStopsWhereItCannotGoOn) {
    const auto a = Make(CLSID_EchoEffect);
    const auto b = Make(CLSID_HallEffect);
    const auto blob = SaveEffectChain({{CLSID_EchoEffect, a, 0}, {CLSID_HallEffect, b, 1}});
    {
        // Hall not installed: Echo stays, nothing after it is read.
        ScopedClassOverride gone(CLSID_HallEffect);
        bool complete = true;
        const auto chain = LoadEffectChain(blob.data(), blob.size(), &complete);
        EXPECT_FALSE(complete);
        ASSERT_EQ(chain.size(), 1u);
        EXPECT_EQ(chain[0].clsid, CLSID_EchoEffect);
    }
    // A class that is no effect; a length past the end; bytes cut off.
    {
        // Registers an object under Hall's class identifier that is not an audio effect. Loading
        // again stops after the Echo link.
        ScopedClassOverride other(ClassInfo{CLSID_HallEffect, "kein Effekt", {}, 0, [] {
                                                struct Plain : IUnknown {};
                                                return std::static_pointer_cast<IUnknown>(
                                                    std::make_shared<Plain>());
                                            }});
        EXPECT_EQ(LoadEffectChain(blob.data(), blob.size()).size(), 1u);
    }
    auto longer = blob;
    // Raising the second byte of the length header makes the header claim more bytes than exist.
    // Both links still load, but `complete` is false.
    longer[1] = 0x7F;
    bool complete = true;
    EXPECT_EQ(LoadEffectChain(longer.data(), longer.size(), &complete).size(), 2u);
    EXPECT_FALSE(complete);
    // Cutting the last three bytes leaves only the first link. Three bytes are fewer than the
    // four-byte header, so nothing loads.
    auto cut = blob;
    cut.resize(blob.size() - 3);
    EXPECT_EQ(LoadEffectChain(cut.data(), cut.size()).size(), 1u);
    EXPECT_TRUE(LoadEffectChain(blob.data(), 3).empty());
}

TEST_F(Effects, DamagedChainsLoadWhatTheyCanAndNothingElse) {
    // Blobs of all four effects with bytes changed, cut or added at random:
    // every load ends, gives at most the links there are, and each loaded
    // effect still processes sound into finite samples.
    std::vector<EffectLink> links;
    for (const Guid& c :
         {CLSID_EchoEffect, CLSID_HallEffect, CLSID_EqualizerEffect, CLSID_EnhancerEffect})
        links.push_back({c, Make(c), static_cast<int>(links.size())});
    const auto blob = SaveEffectChain(links);
    // A linear congruential generator with fixed constants, so every run damages the blob in the
    // same way.
    std::uint32_t seed = 2024;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    // Every round changes one to four bytes. Rounds with `round % 3 == 1` also truncate the blob,
    // and rounds with `round % 3 == 2` also insert a random byte.
    for (int round = 0; round < 3000; ++round) {
        auto damaged = blob;
        const int changes = 1 + static_cast<int>(next() % 4);
        for (int k = 0; k < changes; ++k)
            damaged[next() % damaged.size()] = static_cast<std::uint8_t>(next() >> 24);
        if (round % 3 == 1)
            damaged.resize(next() % damaged.size());
        if (round % 3 == 2)
            damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(next() % damaged.size()),
                           static_cast<std::uint8_t>(next() >> 24));
        const auto chain = LoadEffectChain(damaged.data(), damaged.size());
        ASSERT_LE(chain.size(), links.size());
        for (const auto& link : chain) {
            ASSERT_EQ(link.effect->SetFormat(44100, 2), S_OK);
            // Four stereo frames: an impulse, silence, a half-level frame with opposite signs,
            // then silence.
            std::vector<float> s = {1, 1, 0, 0, 0.5f, -0.5f, 0, 0};
            link.effect->Process(s.data(), 4);
            for (float v : s)
                ASSERT_TRUE(std::isfinite(v)) << round;
        }
    }
}

TEST_F(Effects, TrackPropertyHoldsTheChain) {
    PropertyMap props;
    CPropertyMapHolder holder(props);
    // With no chain property, loading gives an empty chain. Storing an empty chain writes the
    // four-byte header into the map.
    EXPECT_TRUE(LoadEffectChain(holder).empty());
    ASSERT_EQ(StoreEffectChain(holder, {}), S_OK);
    EXPECT_EQ(props[PROPID_EffectChain], (std::vector<std::uint8_t>{4, 0, 0, 0}));
    ASSERT_EQ(StoreEffectChain(holder, {{CLSID_EnhancerEffect, Make(CLSID_EnhancerEffect), 3}}),
              S_OK);
    const auto chain = LoadEffectChain(holder);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].image, 3);
    // A map that holds a chain gives a stage; an empty map gives none.
    EXPECT_TRUE(MakeEffectChainStage(props, AudioFormat{}));
    EXPECT_FALSE(MakeEffectChainStage(PropertyMap{}, AudioFormat{}));
}

class EffectRender : public ::testing::Test {
protected:
    // The same setup as the render tests: filters, editing objects and the string table have to be
    // in place before `Render`.
    void SetUp() override {
        RegisterInstalledFilters();
        RegisterEditingObjects();
        StringTable::setCurrent(&resources::FlickportStrings());
    }
    QString out(const char* name) const { return TestHome() + "/" + name; }
};

// The click is 0.8 at frame 24000, which is 0.5 s. With no feedback and 50 % wet, the repeat at
// frame 36000 should be 0.4, while the click itself stays at 0.8. Each call to `render` makes a
// new echo with `Make`.
TEST_F(EffectRender, TrackChainIsHeardInTheRenderedSound) {
    // A click at 0.5 s on a track with Echo (250 ms, 50 % wet, no feedback):
    // the file holds the click and its repeat 250 ms later, and a render of
    // a track without the chain holds the click only.
    const int rate = 48000;
    const auto click = WaveFile("klick.wav", 2, rate, 2,
                                [&](std::int64_t i, int) { return i == rate / 2 ? 0.8 : 0.0; });
    auto render = [&](bool withEcho, const char* name) {
        auto tl = NewTimeline(160, 120);
        auto track = tl->groups()[1]->tracks()[0];
        AddClip(track, click, 0, 2);
        if (withEcho) {
            auto echo = Make(CLSID_EchoEffect);
            echo->SetParameter(CEchoEffect::Delay, 250);
            echo->SetParameter(CEchoEffect::Feedback, 0);
            echo->SetParameter(CEchoEffect::Wet, 50);
            track->properties[PROPID_EffectChain] = SaveEffectChain({{CLSID_EchoEffect, echo, 0}});
        }
        CWaveTargetHandler wav;
        wav.SelectProfile(0);
        const RenderResult r = Render(tl, wav, out(name));
        EXPECT_TRUE(r.completed) << r.error;
        return DecodeSound(out(name));
    };
    const DecodedSound plain = render(false, "ohne.wav");
    const DecodedSound echoed = render(true, "echo.wav");
    ASSERT_EQ(echoed.rate, rate);
    ASSERT_EQ(echoed.samples.size(), plain.samples.size());
    auto at = [&](const DecodedSound& s, double sec) {
        // `lround` turns the time into the nearest frame instead of truncating a product that
        // lands just below a whole frame.
        return s.samples[static_cast<std::size_t>(std::lround(sec * rate)) * 2];
    };
    EXPECT_NEAR(at(echoed, 0.5), 0.8, 0.002);
    EXPECT_NEAR(at(echoed, 0.75), 0.4, 0.002);
    EXPECT_NEAR(at(plain, 0.75), 0.0, 0.001);
    // Again: the chain starts silent in every run.
    const DecodedSound again = render(true, "nochmal.wav");
    EXPECT_NEAR(at(again, 0.25), 0.0, 0.001);
    EXPECT_NEAR(at(again, 0.75), 0.4, 0.002);
}

} // namespace
