#include "tools/mediagen/MediaGenerator.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "tools/mediagen/CdImage.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

using namespace zevlo;

namespace {

struct Combo {
    const char* container;
    const char* vcodec; // "none": audio only
    const char* acodec; // "none": video only
    int width, height, rateNum, rateDen;
    int channels, sampleRate;
    double duration;
    const char* ext;
    const char* probedVideo; // ffprobe's codec names
    const char* probedAudio;
    const char* probedFormat; // part of ffprobe's format_name
};

// Every container and codec of the generator at least once, in sizes and
// rates the conversion tests use.
const Combo kCombos[] = {
    {"avi", "mpeg4", "ac3", 640, 480, 25, 1, 2, 48000, 2.0, "avi", "mpeg4", "ac3", "avi"},
    {"avi", "h264", "mp3", 320, 240, 30000, 1001, 2, 44100, 1.5, "avi", "h264", "mp3", "avi"},
    {"avi", "mpeg4", "pcm", 320, 240, 25, 1, 1, 22050, 1.0, "avi", "mpeg4", "pcm_s16le", "avi"},
    {"mp4", "h264", "aac", 640, 480, 25, 1, 2, 48000, 2.0, "mp4", "h264", "aac", "mp4"},
    {"mp4", "mpeg4", "aac", 176, 144, 15, 1, 1, 32000, 1.0, "mp4", "mpeg4", "aac", "mp4"},
    {"mov", "h264", "pcm", 320, 240, 24, 1, 2, 48000, 1.0, "mov", "h264", "pcm_s16le", "mov"},
    {"mpegps", "mpeg2", "ac3", 720, 576, 25, 1, 6, 48000, 2.0, "mpg", "mpeg2video", "ac3", "mpeg"},
    {"mpegps", "mpeg2", "mp2", 352, 288, 25, 1, 2, 44100, 1.0, "mpg", "mpeg2video", "mp2", "mpeg"},
    {"mpegts", "h264", "aac", 320, 240, 30000, 1001, 2, 48000, 1.0, "ts", "h264", "aac", "mpegts"},
    {"mpegts", "mpeg2", "mp2", 720, 480, 30000, 1001, 2, 48000, 1.0, "ts", "mpeg2video", "mp2",
     "mpegts"},
    {"flv", "h264", "mp3", 320, 240, 25, 1, 2, 44100, 1.0, "flv", "h264", "mp3", "flv"},
    {"flv", "flv1", "mp3", 320, 240, 25, 1, 2, 44100, 1.0, "flv", "flv1", "mp3", "flv"},
    {"3gp", "h264", "aac", 176, 144, 15, 1, 1, 22050, 1.0, "3gp", "h264", "aac", "3gp"},
    {"3gp", "mpeg4", "aac", 176, 144, 15, 1, 1, 22050, 1.0, "3gp", "mpeg4", "aac", "3gp"},
    {"asf", "wmv2", "wma2", 320, 240, 25, 1, 2, 44100, 2.0, "wmv", "wmv2", "wmav2", "asf"},
    {"avi", "wmv2", "mp2", 320, 240, 25, 1, 2, 48000, 1.0, "avi", "wmv2", "mp2", "avi"},
    {"mp4", "h264", "none", 320, 240, 25, 1, 0, 0, 1.0, "mp4", "h264", nullptr, "mp4"},
    // audio only
    {"wav", "none", "pcm", 0, 0, 0, 0, 2, 48000, 1.5, "wav", nullptr, "pcm_s16le", "wav"},
    {"mp3", "none", "mp3", 0, 0, 0, 0, 2, 44100, 2.0, "mp3", nullptr, "mp3", "mp3"},
    {"m4a", "none", "aac", 0, 0, 0, 0, 2, 48000, 2.0, "m4a", nullptr, "aac", "mp4"},
    {"ac3", "none", "ac3", 0, 0, 0, 0, 6, 48000, 1.0, "ac3", nullptr, "ac3", "ac3"},
    {"mp2", "none", "mp2", 0, 0, 0, 0, 1, 32000, 1.0, "mp2", nullptr, "mp2", "mp3"},
    {"wma", "none", "wma2", 0, 0, 0, 0, 2, 44100, 1.0, "wma", nullptr, "wmav2", "asf"},
    {"avi", "none", "pcm", 0, 0, 0, 0, 1, 8000, 1.0, "avi", nullptr, "pcm_s16le", "avi"},
};

} // namespace

TEST(MediaGenerator, MakesEveryCombinationAsAsked) {
    for (const Combo& c : kCombos) {
        const std::string label = std::string(c.container) + "/" + c.vcodec + "/" + c.acodec;
        SCOPED_TRACE(label);
        tools::GeneratorOptions opt;
        opt.output = (test::TestHome() + QStringLiteral("/clip-%1.%2")
                                             .arg(QString::fromStdString(label).replace('/', '-'))
                                             .arg(QLatin1String(c.ext)))
                         .toStdString();
        opt.container = c.container;
        opt.vcodec = c.vcodec;
        opt.acodec = c.acodec;
        if (c.width) {
            opt.width = c.width;
            opt.height = c.height;
            opt.rateNum = c.rateNum;
            opt.rateDen = c.rateDen;
        }
        if (c.channels) {
            opt.channels = c.channels;
            opt.sampleRate = c.sampleRate;
        }
        opt.duration = c.duration;
        opt.quiet = true;
        std::string error;
        ASSERT_TRUE(tools::GenerateMedia(opt, error)) << error;

        const auto probed = test::Probe(QString::fromStdString(opt.output), true);
        ASSERT_TRUE(probed.has_value());
        EXPECT_TRUE(probed->formatName.contains(QLatin1String(c.probedFormat)))
            << probed->formatName.toStdString();
        const auto* v = probed->stream(QStringLiteral("video"));
        const auto* a = probed->stream(QStringLiteral("audio"));
        if (c.probedVideo) {
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->codec.toStdString(), c.probedVideo);
            EXPECT_EQ(v->width, c.width);
            EXPECT_EQ(v->height, c.height);
            EXPECT_NEAR(v->frameRateValue, double(c.rateNum) / c.rateDen, 0.01);
            // The asked length in whole frames: exact, whatever the container
            // adds for audio priming or reordering delay.
            EXPECT_EQ(v->framesRead, std::lround(c.duration * c.rateNum / c.rateDen));
        } else {
            EXPECT_EQ(v, nullptr);
        }
        if (c.probedAudio) {
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->codec.toStdString(), c.probedAudio);
            EXPECT_EQ(a->sampleRate, c.sampleRate);
            EXPECT_EQ(a->channels, c.channels);
            if (!c.probedVideo) { // within one coded audio frame (encoder padding)
                EXPECT_NEAR(probed->duration, c.duration, 0.08);
            }
        } else {
            EXPECT_EQ(a, nullptr);
        }
    }
}

TEST(MediaGenerator, RefusesWhatCannotBeMadeWithAReason) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"--vcodec", "mpeg4", "x.flv"}, 2, "refused"},
        {{"--vcodec", "wmv2", "--acodec", "pcm", "x.mp4"}, 2, "cannot be stored"},
        {{"--container", "mkv3", "x.bin"}, 2, "unknown container"},
        {{"--vcodec", "vp9", "x.avi"}, 2, "video encoder"},
        {{"--size", "321x240", "x.avi"}, 1, "bad value"},
        {{"--duration", "-1", "x.avi"}, 1, "bad value"},
        {{"--rate", "abc", "x.avi"}, 1, "bad value"},
        {{"--frobnicate", "1", "x.avi"}, 1, "unknown option"},
        {{"--vcodec", "none", "--acodec", "none", "x.avi"}, 2, "neither"},
        {{}, 1, "no output"},
    };
    for (const auto& c : cases) {
        QStringList args;
        for (const auto& a : c.args)
            args << (a.starts_with("x.")
                         ? test::TestHome() + QLatin1Char('/') + QString::fromStdString(a)
                         : QString::fromStdString(a));
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess p;
        p.start(QStringLiteral(ZEVLO_MEDIAGEN), args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), c.exitCode);
        EXPECT_TRUE(p.readAllStandardError().contains(c.says));
    }
}

TEST(MediaGenerator, CommandLineWritesAFileFfprobeReads) {
    const QString out = test::TestHome() + QStringLiteral("/bars.avi");
    QProcess p;
    p.start(QStringLiteral(ZEVLO_MEDIAGEN), {"--quiet", "--size", "640x480", "--rate", "25",
                                             "--duration", "3", "--acodec", "ac3", out});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const auto probed = test::Probe(out);
    ASSERT_TRUE(probed.has_value());
    EXPECT_EQ(probed->stream(QStringLiteral("video"))->codec, QStringLiteral("mpeg4"));
    EXPECT_EQ(probed->stream(QStringLiteral("audio"))->codec, QStringLiteral("ac3"));
    EXPECT_NEAR(probed->stream(QStringLiteral("video"))->duration, 3.0, 0.04 + 1e-3);
}

TEST(MediaGenerator, HelpPrintsTheUsage) {
    for (const char* flag : {"--help", "-h"}) {
        QProcess p;
        p.start(QStringLiteral(ZEVLO_MEDIAGEN), {QString::fromLatin1(flag)});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << flag;
        const QString usage = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(usage.startsWith(QStringLiteral("Aufruf: mediagen"))) << flag;
        EXPECT_TRUE(usage.contains(QStringLiteral("--container"))) << flag;
    }
}

TEST(MediaGenerator, CdImagesHoldTheirTonesAsRawSectors) {
    // Through the command line: two tracks of 1.5 s, the second a quarter
    // higher; each track's samples count from its own start.
    const QString cue = test::TestHome() + "/cd.cue";
    QProcess p;
    p.start(QStringLiteral(ZEVLO_MEDIAGEN),
            {"--quiet", "--cd-tracks", "2", "--duration", "1.5", "--tone", "400", cue});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile sheet(cue);
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    EXPECT_EQ(sheet.readAll(), "FILE \"cd.bin\" BINARY\n"
                               "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                               "  TRACK 02 AUDIO\n    INDEX 01 00:01:37\n");
    QFile bin(test::TestHome() + "/cd.bin");
    ASSERT_TRUE(bin.open(QIODevice::ReadOnly));
    const QByteArray data = bin.readAll();
    ASSERT_EQ(data.size(), 2 * 112 * 2352);
    for (const auto& [track, frame, hz] :
         {std::tuple{0, 0, 400.0}, {0, 4410, 400.0}, {1, 0, 500.0}, {1, 12345, 500.0}}) {
        std::int16_t left = 0, right = 0;
        tools::CdToneSample(hz, frame, left, right);
        const qsizetype at = qsizetype(track) * 112 * 2352 + qsizetype(frame) * 4;
        const auto sample = [&](qsizetype i) {
            return static_cast<std::int16_t>(quint8(data[i]) | quint8(data[i + 1]) << 8);
        };
        EXPECT_EQ(sample(at), left) << track << " " << frame;
        EXPECT_EQ(sample(at + 2), right) << track << " " << frame;
        // A quarter turn apart, at full scale: the channels are not silent.
        EXPECT_GT(std::abs(left) + std::abs(right), 8000);
    }
}
