#include "EditFixtures.h"

#include "encoding/WMVTargetHandler.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "tools/mediagen/MediaGenerator.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace zevlo;
using namespace zevlo::test;
using edit::CGroup;

namespace {

class RenderEngine : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterInstalledFilters();
        edit::RegisterEditingObjects();
        StringTable::setCurrent(&resources::FlickportStrings());
    }
    QString out(const char* name) const { return TestHome() + "/" + name; }
};

::testing::AssertionResult Near(const Rgb& got, const Rgb& want, double tolerance = 20) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "colour (" << got.r << ", " << got.g << ", " << got.b << "), wanted (" << want.r
           << ", " << want.g << ", " << want.b << ")";
}

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

// Which of red, green, blue or black a picture's middle shows.
char Which(const AVFrame* rgb) {
    const Rgb c = MeanColor(rgb, 0.4, 0.4, 0.6, 0.6);
    if (Near(c, kRed, 40))
        return 'R';
    if (Near(c, kGreen, 40))
        return 'G';
    if (Near(c, kBlue, 40))
        return 'B';
    if (Near(c, kBlack, 40))
        return 'K';
    return '?';
}

// The middle colour of every picture in order, one letter each.
std::string Sequence(const QString& path, std::vector<double>* times = nullptr) {
    std::string seq;
    ForEachPicture(path, [&](double t, const AVFrame* rgb) {
        seq += Which(rgb);
        if (times)
            times->push_back(t);
        return true;
    });
    return seq;
}

double Peak(const DecodedSound& s, double from, double to) {
    float peak = 0;
    const auto a = static_cast<std::size_t>(from * s.rate) * s.channels;
    const auto b = std::min(s.samples.size(), static_cast<std::size_t>(to * s.rate) * s.channels);
    for (std::size_t i = a; i < b; ++i)
        peak = std::max(peak, std::abs(s.samples[i]));
    return peak;
}

} // namespace

TEST_F(RenderEngine, ThreePicturesAndLongerMusicMakeOneMovie) {
    // The slideshow's timeline: 5.0, 2.5 and 10 seconds of pictures, the
    // second one standing upright, and music longer than all of them.
    auto tl = NewTimeline(320, 240);
    auto video = tl->groups()[0]->tracks()[0];
    AddClip(video, ColorPicture("eins.png", 640, 480, 255, 0, 0), 0, 5.0);
    AddClip(video, ColorPicture("zwei.jpg", 240, 480, 0, 255, 0), 5.0, 7.5);
    AddClip(video, ColorPicture("drei.bmp", 800, 600, 0, 0, 255), 7.5, 17.5);
    const std::string music = WaveFile("musik.wav", 25, 44100, 2, [](std::int64_t i, int) {
        return 0.3 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 44100);
    });
    AddClip(tl->groups()[1]->tracks()[0], music, 0, 17.5);

    auto handler = Mp4KeepingTheFormat();
    const QString file = out("diashow.mp4");
    const RenderResult r = Render(tl, *handler, file);
    ASSERT_EQ(r.hr, S_OK) << r.error;
    ASSERT_TRUE(r.completed);
    EXPECT_TRUE(r.missing.empty());

    auto probed = Probe(file);
    ASSERT_TRUE(probed);
    const ProbedStream* v = probed->stream("video");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->width, 320);
    EXPECT_EQ(v->height, 240);
    EXPECT_NEAR(v->frameRateValue, 25, 0.01);

    std::vector<double> times;
    const std::string seq = Sequence(file, &times);
    ASSERT_EQ(seq.size(), 438u) << seq; // 17.5 s at 25 pictures a second, give or take one
    // Cuts at 5.0 s (picture 125) and 7.5 s (picture 187), within a picture.
    const auto firstGreen = seq.find('G');
    const auto firstBlue = seq.find('B');
    EXPECT_NEAR(static_cast<double>(firstGreen), 125, 1);
    EXPECT_NEAR(static_cast<double>(firstBlue), 187.5, 1);
    EXPECT_EQ(seq.find_first_not_of('R'), firstGreen);
    EXPECT_EQ(seq.find_first_not_of('G', firstGreen), firstBlue);
    EXPECT_EQ(seq.find_first_not_of('B', firstBlue), std::string::npos);

    // The upright picture keeps its shape between black bars left and right:
    // 240x480 shown 120 wide in the middle of 320.
    auto upright = PictureAt(file, 6.0);
    ASSERT_TRUE(upright);
    EXPECT_TRUE(Near(MeanColor(upright.get(), 0.0, 0.1, 0.25, 0.9), kBlack));
    EXPECT_TRUE(Near(MeanColor(upright.get(), 0.75, 0.1, 1.0, 0.9), kBlack));
    EXPECT_TRUE(Near(MeanColor(upright.get(), 0.33, 0.0, 0.67, 1.0), kGreen));

    // The music plays to the end of the last picture and no further.
    const DecodedSound sound = DecodeSound(file);
    EXPECT_NEAR(sound.seconds(), 17.5, 0.1);
    EXPECT_GT(Peak(sound, 16.5, 17.3), 0.2);
    auto lengths = MeasureLengths(file);
    ASSERT_TRUE(lengths);
    EXPECT_NEAR(lengths->videoSeconds, 17.5, 0.05);
}

TEST_F(RenderEngine, ASoundTrackWithoutClipsIsSilent) {
    auto tl = NewTimeline(160, 120);
    AddClip(tl->groups()[0]->tracks()[0], ColorPicture("bild.png", 160, 120, 255, 0, 0), 0, 3);
    tl->groups()[1]->audio.sampleRate = 44100;
    CWaveTargetHandler wav;
    wav.SelectProfile(0);
    const RenderResult r = Render(tl, wav, out("stille.wav"));
    ASSERT_EQ(r.hr, S_OK) << r.error;
    ASSERT_TRUE(r.completed);
    const DecodedSound s = DecodeSound(out("stille.wav"));
    EXPECT_EQ(s.rate, 44100);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.samples.size(), 3u * 44100 * 2);
    EXPECT_EQ(Peak(s, 0, 3), 0.0);
}

TEST_F(RenderEngine, TransitionsCoverTheWholeOverlap) {
    // A red clip to 3 s, a blue one from 2 s: one second of overlap. In the
    // middle of it (2.5 s) the later clip's code decides what shows.
    struct Case {
        int code;
        // colours of the left, right, top and bottom quarter at 2.5 s
        Rgb left, right, top, bottom;
    };
    const Rgb mix{128, 0, 128};
    const Case cases[] = {
        {0, mix, mix, mix, mix},    {1, kBlue, kRed, mix, mix}, // the edge runs left to right
        {2, mix, mix, kBlue, kRed},                             // top to bottom
        {21, kRed, kRed, mix, mix}, // barn door from the middle: the sides still red
        {999, mix, mix, mix, mix},  // unknown: a cross-fade
    };
    const std::string red = ColorPicture("rot.png", 320, 240, 255, 0, 0);
    const std::string blue = ColorPicture("blau.png", 320, 240, 0, 0, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto tl = NewTimeline(320, 240);
        auto track = tl->groups()[0]->tracks()[0];
        AddClip(track, red, 0, 3);
        AddClip(track, blue, 2, 5, 0, c.code);
        auto handler = Mp4KeepingTheFormat();
        const QString file = out("blende.mp4");
        const RenderResult r = Render(tl, *handler, file);
        ASSERT_EQ(r.hr, S_OK) << r.error;
        ASSERT_TRUE(r.completed);
        auto before = PictureAt(file, 1.96);
        auto middle = PictureAt(file, 2.5);
        auto after = PictureAt(file, 3.0);
        ASSERT_TRUE(before && middle && after);
        EXPECT_TRUE(Near(MeanColor(before.get(), 0, 0, 1, 1), kRed));
        EXPECT_TRUE(Near(MeanColor(after.get(), 0, 0, 1, 1), kBlue));
        // Quarters away from the edges, where coding blurs the boundary.
        const Rgb mixed = MeanColor(middle.get(), 0.45, 0.45, 0.55, 0.55);
        if (c.code == 0 || c.code == 999) {
            EXPECT_TRUE(Near(mixed, mix, 12));
        }
        if (c.left.r != mix.r || c.left.b != mix.b) {
            EXPECT_TRUE(Near(MeanColor(middle.get(), 0.02, 0.1, 0.2, 0.9), c.left));
            EXPECT_TRUE(Near(MeanColor(middle.get(), 0.8, 0.1, 0.98, 0.9), c.right));
        }
        if (c.top.r != mix.r || c.top.b != mix.b) {
            EXPECT_TRUE(Near(MeanColor(middle.get(), 0.1, 0.02, 0.9, 0.2), c.top));
            EXPECT_TRUE(Near(MeanColor(middle.get(), 0.1, 0.8, 0.9, 0.98), c.bottom));
        }
    }
}

TEST_F(RenderEngine, TouchingClipsCutHard) {
    auto tl = NewTimeline(160, 120);
    auto track = tl->groups()[0]->tracks()[0];
    AddClip(track, ColorPicture("rot.png", 160, 120, 255, 0, 0), 0, 2);
    AddClip(track, ColorPicture("blau.png", 160, 120, 0, 0, 255), 2, 4, 0, 1);
    auto handler = Mp4KeepingTheFormat();
    const RenderResult r = Render(tl, *handler, out("schnitt.mp4"));
    ASSERT_TRUE(r.completed) << r.error;
    EXPECT_EQ(Sequence(out("schnitt.mp4")), std::string(50, 'R') + std::string(50, 'B'));
}

TEST_F(RenderEngine, SoundTracksMixWithTheirGainsAndSaturate) {
    // Two tracks of the same tone at 0.4 of full scale and gain 0.5 give
    // the tone at 0.4; at 0.8 and gain 1 the sum stays at full scale with
    // the tone's sign (a wrap-around would turn peaks negative).
    struct Case {
        double amplitude, gain, peak;
    } cases[] = {{0.4, 0.5, 0.4}, {0.8, 1.0, 1.0}};
    const int rate = 48000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amplitude);
        const std::string tone = WaveFile("ton.wav", 2, rate, 2, [&](std::int64_t i, int) {
            return c.amplitude * std::sin(2 * std::numbers::pi * 1000 * i / rate);
        });
        auto tl = NewTimeline(160, 120);
        auto audio = tl->groups()[1];
        audio->tracks()[0]->gain = c.gain;
        audio->InsertTrack()->gain = c.gain;
        AddClip(audio->tracks()[0], tone, 0, 2);
        AddClip(audio->tracks()[1], tone, 0, 2);
        CWaveTargetHandler wav;
        wav.SelectProfile(0);
        const RenderResult r = Render(tl, wav, out("mix.wav"));
        ASSERT_TRUE(r.completed) << r.error;
        const DecodedSound s = DecodeSound(out("mix.wav"));
        ASSERT_EQ(s.samples.size(), 2u * rate * 2);
        EXPECT_NEAR(Peak(s, 0, 2), c.peak, 0.002);
        for (std::size_t i = 0; i < s.samples.size(); i += 2) {
            const double want =
                c.amplitude * c.gain * 2 * std::sin(2 * std::numbers::pi * 1000 * (i / 2) / rate);
            ASSERT_NEAR(s.samples[i], std::clamp(want, -1.0, 1.0), 0.002) << "sample " << i / 2;
        }
    }
}

TEST_F(RenderEngine, EachSoundTrackPassesItsStageBeforeTheMix) {
    // The stage of the second track silences its first second and sees the
    // track's samples at their timeline times, after the track's gain.
    struct MuteFirstSecond : edit::IAudioStage {
        void Process(float* samples, int frames, int channels, REFERENCE_TIME at) override {
            for (int i = 0; i < frames; ++i) {
                const REFERENCE_TIME t = at + i * 10000000LL / 48000;
                for (int c = 0; c < channels; ++c) {
                    peakSeen = std::max(peakSeen, std::abs(samples[i * channels + c]));
                    if (t < 10000000)
                        samples[i * channels + c] = 0;
                }
            }
        }
        void Reset() override { ++resets; }
        float peakSeen = 0;
        int resets = 0;
    };
    const int rate = 48000;
    auto stage = std::make_shared<MuteFirstSecond>();
    auto tl = NewTimeline(160, 120);
    auto audio = tl->groups()[1];
    AddClip(audio->tracks()[0],
            WaveFile("a.wav", 2, rate, 2, [](std::int64_t, int) { return 0.1; }), 0, 2);
    auto second = audio->InsertTrack();
    second->gain = 0.5;
    second->audioStage = stage;
    AddClip(second, WaveFile("b.wav", 2, rate, 2, [](std::int64_t, int) { return 0.4; }), 0, 2);
    CWaveTargetHandler wav;
    wav.SelectProfile(0);
    const RenderResult r = Render(tl, wav, out("stufe.wav"));
    ASSERT_TRUE(r.completed) << r.error;
    const DecodedSound s = DecodeSound(out("stufe.wav"));
    ASSERT_EQ(s.samples.size(), 2u * rate * 2);
    EXPECT_NEAR(s.samples[rate / 2 * 2], 0.1, 0.001);
    EXPECT_NEAR(s.samples[rate * 3 / 2 * 2], 0.3, 0.001);
    EXPECT_NEAR(stage->peakSeen, 0.2, 0.001);
    EXPECT_EQ(stage->resets, 1);
}

TEST_F(RenderEngine, OverlappingSoundOnOneTrackCrossFades) {
    // Level 0.5 until 2 s, level 0.25 from 1 s: across the overlap the first
    // fades out while the second fades in, the gains adding up to one.
    const int rate = 48000;
    auto tl = NewTimeline(160, 120);
    auto track = tl->groups()[1]->tracks()[0];
    AddClip(track, WaveFile("a.wav", 2, rate, 2, [](std::int64_t, int) { return 0.5; }), 0, 2);
    AddClip(track, WaveFile("b.wav", 2, rate, 2, [](std::int64_t, int) { return 0.25; }), 1, 3);
    CWaveTargetHandler wav;
    wav.SelectProfile(0);
    const RenderResult r = Render(tl, wav, out("ueberblendung.wav"));
    ASSERT_TRUE(r.completed) << r.error;
    const DecodedSound s = DecodeSound(out("ueberblendung.wav"));
    auto at = [&](double sec) { return s.samples[static_cast<std::size_t>(sec * rate) * 2]; };
    EXPECT_NEAR(at(0.5), 0.5, 0.001);
    EXPECT_NEAR(at(1.25), 0.5 * 0.75 + 0.25 * 0.25, 0.002);
    EXPECT_NEAR(at(1.5), 0.375, 0.002);
    EXPECT_NEAR(at(1.75), 0.5 * 0.25 + 0.25 * 0.75, 0.002);
    EXPECT_NEAR(at(2.5), 0.25, 0.001);
}

TEST_F(RenderEngine, SeekingStartsAtTheSecondPicture) {
    auto tl = NewTimeline(160, 120);
    auto video = tl->groups()[0]->tracks()[0];
    AddClip(video, ColorPicture("eins.png", 160, 120, 255, 0, 0), 0, 5.0);
    AddClip(video, ColorPicture("zwei.png", 160, 120, 0, 255, 0), 5.0, 7.5);
    AddClip(video, ColorPicture("drei.png", 160, 120, 0, 0, 255), 7.5, 17.5);
    auto handler = Mp4KeepingTheFormat();
    const QString file = out("ab6.mp4");
    const RenderResult r = Render(tl, *handler, file, Seconds(6));
    ASSERT_TRUE(r.completed) << r.error;
    EXPECT_EQ(Sequence(file), std::string(38, 'G') + std::string(250, 'B'));
    // A render range ending inside the third picture.
    const RenderResult part = Render(tl, *handler, file, Seconds(6), Seconds(10));
    ASSERT_TRUE(part.completed) << part.error;
    EXPECT_EQ(Sequence(file), std::string(38, 'G') + std::string(62, 'B'));
    EXPECT_NEAR(DecodeSound(file).seconds(), 4, 0.05);
}

TEST_F(RenderEngine, AMissingFileIsBlackForItsSpanAndReportedOnce) {
    auto tl = NewTimeline(160, 120);
    auto video = tl->groups()[0]->tracks()[0];
    const std::string gone = (TestHome() + "/fehlt.png").toStdString();
    AddClip(video, ColorPicture("eins.png", 160, 120, 255, 0, 0), 0, 1);
    AddClip(video, gone, 1, 2);
    AddClip(video, ColorPicture("drei.png", 160, 120, 0, 0, 255), 2, 3);
    AddClip(video, gone, 3, 3.5);
    // A picture file that holds no picture.
    const std::string damaged = (TestHome() + "/kaputt.jpg").toStdString();
    {
        QFile f(QString::fromStdString(damaged));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4000, 'x'));
    }
    AddClip(video, damaged, 3.5, 4);
    AddClip(tl->groups()[1]->tracks()[0], gone, 0, 4);
    auto handler = Mp4KeepingTheFormat();
    const QString file = out("luecke.mp4");
    const RenderResult r = Render(tl, *handler, file);
    ASSERT_EQ(r.hr, S_OK) << r.error;
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(Sequence(file), std::string(25, 'R') + std::string(25, 'K') + std::string(25, 'B') +
                                  std::string(25, 'K'));
    ASSERT_EQ(r.missing.size(), 2u);
    EXPECT_EQ(r.missing[0].first, gone);
    EXPECT_EQ(r.missing[1].first, damaged);
    const DecodedSound s = DecodeSound(file);
    EXPECT_NEAR(s.seconds(), 4, 0.1);
    EXPECT_LT(Peak(s, 0, 4), 0.01);
}

TEST_F(RenderEngine, MovieClipsPlayTheirRangeFrameAccurately) {
    // A 30 fps movie with its frame number in every picture, played from
    // 2.0 s into a 25 fps timeline starting at 1 s.
    tools::GeneratorOptions gen;
    gen.output = (TestHome() + "/film.mp4").toStdString();
    gen.width = 320;
    gen.height = 240;
    gen.rateNum = 30;
    gen.duration = 6;
    gen.frameCounter = true;
    gen.quiet = true;
    std::string why;
    ASSERT_TRUE(tools::GenerateMedia(gen, why)) << why;
    auto tl = NewTimeline(320, 240);
    AddClip(tl->groups()[0]->tracks()[0], gen.output, 1, 4, 2.0);
    auto handler = Mp4KeepingTheFormat();
    const QString file = out("ausschnitt.mp4");
    const RenderResult r = Render(tl, *handler, file);
    ASSERT_TRUE(r.completed) << r.error;
    std::vector<int> numbers;
    std::string seq;
    ForEachPicture(file, [&](double, const AVFrame* rgb) {
        seq += Which(rgb);
        numbers.push_back(tools::ReadFrameCounter(
            [&](int x, int y) {
                const std::uint8_t* p = rgb->data[0] + y * rgb->linesize[0] + x * 3;
                return (p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8;
            },
            rgb->width, rgb->height));
        return true;
    });
    ASSERT_EQ(numbers.size(), 100u);
    EXPECT_EQ(seq.substr(0, 25), std::string(25, 'K')); // black before the clip
    EXPECT_EQ(numbers[25], 60);                         // 2.0 s of a 30 fps source
    // Each timeline picture shows the source picture that began last.
    for (int i = 25; i < 100; ++i)
        EXPECT_EQ(numbers[static_cast<std::size_t>(i)], 60 + (i - 25) * 30 / 25) << "picture " << i;
}

TEST_F(RenderEngine, PackedRgbGroupsLetterboxAndWipeToo) {
    // The slideshow's picture group: 720x576 in 32-bit RGB. A wide red
    // picture, then an upright green one wiping in from the top over half
    // a second.
    auto tl = NewTimeline(720, 576);
    tl->groups()[0]->video.pixelFormat = AV_PIX_FMT_RGB32;
    auto track = tl->groups()[0]->tracks()[0];
    AddClip(track, ColorPicture("breit.png", 800, 450, 255, 0, 0), 0, 2);
    AddClip(track, ColorPicture("hoch.jpg", 300, 600, 0, 255, 0), 1.5, 3, 0, 2);
    auto handler = Mp4KeepingTheFormat();
    const QString file = out("rgb.mp4");
    const RenderResult r = Render(tl, *handler, file);
    ASSERT_EQ(r.hr, S_OK) << r.error;
    ASSERT_TRUE(r.completed);
    auto probed = Probe(file);
    ASSERT_TRUE(probed && probed->stream("video"));
    EXPECT_EQ(probed->stream("video")->width, 720);
    EXPECT_EQ(probed->stream("video")->height, 576);
    // 800x450 fills the width: bars above and below.
    auto wide = PictureAt(file, 1.0);
    ASSERT_TRUE(wide);
    EXPECT_TRUE(Near(MeanColor(wide.get(), 0.1, 0.0, 0.9, 0.08), kBlack));
    EXPECT_TRUE(Near(MeanColor(wide.get(), 0.1, 0.2, 0.9, 0.8), kRed));
    EXPECT_TRUE(Near(MeanColor(wide.get(), 0.1, 0.92, 0.9, 1.0), kBlack));
    // Half-way through the wipe: the upper half is the new picture (green
    // in the middle, its black bars at the sides), the lower half the old.
    auto half = PictureAt(file, 1.75);
    ASSERT_TRUE(half);
    EXPECT_TRUE(Near(MeanColor(half.get(), 0.45, 0.2, 0.55, 0.4), kGreen));
    EXPECT_TRUE(Near(MeanColor(half.get(), 0.02, 0.2, 0.2, 0.4), kBlack));
    EXPECT_TRUE(Near(MeanColor(half.get(), 0.02, 0.6, 0.98, 0.8), kRed));
    auto upright = PictureAt(file, 2.5);
    ASSERT_TRUE(upright);
    EXPECT_TRUE(Near(MeanColor(upright.get(), 0.0, 0.1, 0.28, 0.9), kBlack));
    EXPECT_TRUE(Near(MeanColor(upright.get(), 0.4, 0.1, 0.6, 0.9), kGreen));
    EXPECT_TRUE(Near(MeanColor(upright.get(), 0.72, 0.1, 1.0, 0.9), kBlack));
}
