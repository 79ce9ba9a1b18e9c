/*
 * Tests the media generator both as a library call (GenerateMedia) and as the mediagen program run
 * through QProcess. Its output is checked with the probe helper and with a decoder built here on
 * the FFmpeg libraries. The kCombos table drives a sweep of container and codec choices, whose
 * probed names, sizes, rates, frame counts and lengths must match the request. Other tests cover
 * refusals with their exit codes, the usage text, frame counters and clicks reading back aligned,
 * and the raw sectors of CD images. Every file is written into the test's own home.
 */
#include "tools/mediagen/MediaGenerator.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "tools/mediagen/CdImage.h"

#include <QFile>
#include <QProcess>
#include <QSize>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include <tuple>

using namespace zevlo;

namespace {

// One row of the sweep: what to ask for, the file extension, and what probing must report. Zero
// width skips the video options and zero channels skips the audio ones, so the generator's
// defaults apply. A null probed name means that stream must be absent.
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
        // A label such as "avi/mpeg4/ac3", with slashes replaced, also names the file
        // "clip-avi-mpeg4-ac3.avi". All rows differ, so none overwrites another's file.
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
            // Rates are compared as quotients, e.g. 30000/1001 as 29.97 within 0.01. For that
            // row's 1.5 s, the frame count below must be lround(44.955) = 45.
            EXPECT_NEAR(v->frameRateValue, double(c.rateNum) / c.rateDen, 0.01);
            // The asked length in whole frames: exact, whatever the container
            // adds for audio priming or reordering delay.
            EXPECT_EQ(v->framesRead, std::lround(c.duration * c.rateNum / c.rateDen));
        } else {
            // Audio-only rows must produce no video stream at all.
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
            // Video-only rows must produce no audio stream.
            EXPECT_EQ(a, nullptr);
        }
    }
}

// Runs the program with bad arguments. In the table, exit code 1 marks arguments that cannot be
// parsed or are missing, and 2 marks requests that parse but cannot be made; stderr must contain
// the given phrase.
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
        // Only arguments starting with "x." are output names and are moved into the test home, so
        // nothing is written elsewhere.
        for (const auto& a : c.args)
            args << (a.starts_with("x.")
                         ? test::TestHome() + QLatin1Char('/') + QString::fromStdString(a)
                         : QString::fromStdString(a));
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess p;
        p.start(QStringLiteral(ZEVLO_MEDIAGEN), args);
        // A program that hangs fails the check after 30 s instead of blocking the run.
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), c.exitCode);
        EXPECT_TRUE(p.readAllStandardError().contains(c.says));
    }
}

// Only size, rate, duration and audio codec are given; the test expects mpeg4 video without asking
// for it.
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
    // 3 s at 25 per second is 75 frames; the tolerance allows one frame (0.04 s) plus a
    // millisecond for rounding.
    EXPECT_NEAR(probed->stream(QStringLiteral("video"))->duration, 3.0, 0.04 + 1e-3);
}

// Both spellings must print the usage on stdout and exit with 0.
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

namespace {

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// What a file decodes to: each picture's time and burned-in number, and the
// sound as mono float with the time of its first sample.
struct Decoded {
    // Appended in decoding order; the tests sort them by time.
    std::vector<std::pair<double, int>> pictures; // (seconds, counter)
    std::vector<float> sound;
    // Stays -1 if no audio frame is decoded.
    double soundStart = -1;
    int sampleRate = 0;
};

// readAt: the size the pictures are scaled to (grey) before the number is
// read; empty reads it from the decoded picture itself.
bool Decode(const std::string& path, Decoded& out, QSize readAt = {}) {
    // Opens the file, opens a decoder for every stream, feeds all packets in file order, then
    // flushes each decoder, collecting output through take. It returns false if the file or any
    // decoder cannot be opened.
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return false;
    // Closes the input on every return path, including the early failures below.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> closer(
        fmt, [](AVFormatContext* f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(fmt, nullptr) < 0)
        return false;
    // Frees each codec context when decs goes out of scope, so early returns leak none.
    struct Dec {
        AVCodecContext* ctx = nullptr;
        ~Dec() { avcodec_free_context(&ctx); }
    };
    std::vector<Dec> decs(fmt->nb_streams);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[i]->codecpar->codec_id);
        decs[i].ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decs[i].ctx, fmt->streams[i]->codecpar);
        decs[i].ctx->pkt_timebase = fmt->streams[i]->time_base;
        if (avcodec_open2(decs[i].ctx, codec, nullptr) < 0)
            return false;
    }
    SwrContext* swr = nullptr;
    std::unique_ptr<SwrContext, void (*)(SwrContext*)> swrCloser(
        nullptr, [](SwrContext* s) { swr_free(&s); });
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    // Drains every frame the stream's decoder has ready; it is called after each packet and after
    // the flush.
    auto take = [&](unsigned index) {
        AVStream* st = fmt->streams[index];
        while (avcodec_receive_frame(decs[index].ctx, frame) == 0) {
            // The timestamp is in stream time-base units, e.g. 3600 at 1/90000 is 0.04 s.
            const double t = frame->best_effort_timestamp * av_q2d(st->time_base);
            // Without readAt, the counter is read straight from the first plane at full size.
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && readAt.isEmpty()) {
                out.pictures.emplace_back(t, tools::ReadFrameCounter(frame->data[0],
                                                                     frame->linesize[0],
                                                                     frame->width, frame->height));
            } else if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                // Scales to readAt as 8-bit grey, so the grey buffer's row stride equals its
                // width.
                SwsContext* sws = sws_getContext(frame->width, frame->height,
                                                 static_cast<AVPixelFormat>(frame->format),
                                                 readAt.width(), readAt.height(), AV_PIX_FMT_GRAY8,
                                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
                std::vector<uint8_t> grey(static_cast<size_t>(readAt.width() * readAt.height()));
                uint8_t* dst[1] = {grey.data()};
                const int stride[1] = {readAt.width()};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                sws_freeContext(sws);
                out.pictures.emplace_back(t,
                                          tools::ReadFrameCounter(grey.data(), readAt.width(),
                                                                  readAt.width(), readAt.height()));
            } else {
                // The resampler is built on the first audio frame, from that frame's layout and
                // format, keeping its rate. That frame's time is taken as the start of the sound.
                if (!swr) {
                    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
                    swr_alloc_set_opts2(
                        &swr, &mono, AV_SAMPLE_FMT_FLT, frame->sample_rate, &frame->ch_layout,
                        static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
                    // Take the first channel alone: the clicks are in every channel.
                    swr_init(swr);
                    swrCloser.reset(swr);
                    out.sampleRate = frame->sample_rate;
                    out.soundStart = t;
                }
                std::vector<float> buf(static_cast<size_t>(frame->nb_samples) + 64);
                uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(buf.data())};
                const int got = swr_convert(swr, dst, static_cast<int>(buf.size()),
                                            const_cast<const uint8_t**>(frame->extended_data),
                                            frame->nb_samples);
                // A negative result from swr_convert adds nothing.
                out.sound.insert(out.sound.end(), buf.begin(), buf.begin() + std::max(0, got));
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        const auto index = static_cast<unsigned>(pkt->stream_index);
        avcodec_send_packet(decs[index].ctx, pkt);
        av_packet_unref(pkt);
        take(index);
    }
    // A null packet puts each decoder into draining mode, so take collects the frames it still
    // held, such as reordered pictures.
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        avcodec_send_packet(decs[i].ctx, nullptr);
        take(i);
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    return true;
}

} // namespace

TEST(MediaGenerator, FrameCounterAndClicksReadBackAlignedOnTheTimeline) {
    struct Case {
        const char* container;
        const char* vcodec;
        const char* acodec;
        const char* ext;
        int width, height;
        double clickTolerance; // seconds: what the sound codec may shift
    } cases[] = {
        {"avi", "mpeg4", "pcm", "avi", 320, 240, 0.001},
        {"mp4", "h264", "aac", "mp4", 320, 240, 0.003},
        {"mpegps", "mpeg2", "ac3", "mpg", 720, 576, 0.003},
        {"mpegts", "mpeg2", "mp2", "ts", 176, 144, 0.003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.container) + "/" + c.vcodec + "/" + c.acodec);
        tools::GeneratorOptions opt;
        opt.output =
            (test::TestHome() + QStringLiteral("/counted.") + QLatin1String(c.ext)).toStdString();
        opt.container = c.container;
        opt.vcodec = c.vcodec;
        opt.acodec = c.acodec;
        opt.width = c.width;
        opt.height = c.height;
        // 3.5 s is expected to give 88 pictures (87.5 at 25 per second, rounded) and four clicks,
        // at seconds 0 to 3.
        opt.duration = 3.5;
        opt.frameCounter = true;
        opt.clicks = true;
        opt.quiet = true;
        std::string error;
        ASSERT_TRUE(tools::GenerateMedia(opt, error)) << error;
        Decoded d;
        ASSERT_TRUE(Decode(opt.output, d));

        // Every picture carries its own number, in order.
        ASSERT_EQ(d.pictures.size(), 88u);
        // Pairs sort by time first, so index i is the i-th picture shown.
        std::sort(d.pictures.begin(), d.pictures.end());
        for (size_t i = 0; i < d.pictures.size(); ++i)
            EXPECT_EQ(d.pictures[i].second, static_cast<int>(i)) << "picture " << i;

        // A click at each whole second, heard when the picture of that
        // second is shown: the oracle of an A/V sync test.
        const auto clicks =
            tools::FindClicks(d.sound.data(), static_cast<int64_t>(d.sound.size()), d.sampleRate);
        ASSERT_EQ(clicks.size(), 4u);
        for (size_t k = 0; k < clicks.size(); ++k) {
            // Heard time is the first sample's time plus the click's sample index over the rate,
            // e.g. 48000 samples at 48000 Hz after a start of 0 is 1.0 s.
            const double heard = d.soundStart + static_cast<double>(clicks[k]) / d.sampleRate;
            // At 25 pictures per second, picture k*25 is the one shown at second k.
            const double shown = d.pictures[k * 25].first;
            EXPECT_NEAR(heard, shown, c.clickTolerance) << "second " << k;
        }
    }
}

TEST(MediaGenerator, FrameCounterReadsBackFromAScaledPicture) {
    // Read from a small copy (as a preview window shows the picture), with
    // cells a few pixels wide; refused where there is no bar code.
    tools::GeneratorOptions opt;
    opt.output = (test::TestHome() + QStringLiteral("/small.avi")).toStdString();
    // Video only, at the generator's default size; 2 s gives the 50 pictures checked below.
    opt.acodec = "none";
    opt.duration = 2.0;
    opt.frameCounter = true;
    opt.quiet = true;
    std::string error;
    ASSERT_TRUE(tools::GenerateMedia(opt, error)) << error;
    Decoded d;
    // Each picture is scaled to 100x75 grey before its number is read.
    ASSERT_TRUE(Decode(opt.output, d, QSize(100, 75)));
    ASSERT_EQ(d.pictures.size(), 50u);
    std::sort(d.pictures.begin(), d.pictures.end());
    for (size_t i = 0; i < d.pictures.size(); ++i)
        EXPECT_EQ(d.pictures[i].second, static_cast<int>(i)) << "picture " << i;

    // Every bit of a large number, drawn at 160x120.
    const int value = 0xA5C3;
    // A synthetic picture. The top 16 rows are split into kCounterBits equal cells, most
    // significant bit leftmost, bright (235) for 1 and dark (16) for 0; everything below is mid
    // grey (128).
    const int w = 160, h = 120, strip = 16;
    auto lumaAt = [&](int x, int y) {
        if (y >= strip)
            return 128;
        // Example: x 80 in a 160-wide picture falls at cell kCounterBits/2.
        const int bit = x * tools::kCounterBits / w;
        return (value >> (tools::kCounterBits - 1 - bit)) & 1 ? 235 : 16;
    };
    EXPECT_EQ(tools::ReadFrameCounter(lumaAt, w, h), value);
    // A uniform grey picture has no bar code and reads as -1.
    EXPECT_EQ(tools::ReadFrameCounter([](int, int) { return 128; }, w, h), -1);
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
    // Track 2 starts at 1.5 s, counted as 112 whole CD frames of 1/75 s and written as
    // minutes:seconds:frames, 00:01:37.
    EXPECT_EQ(sheet.readAll(), "FILE \"cd.bin\" BINARY\n"
                               "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                               "  TRACK 02 AUDIO\n    INDEX 01 00:01:37\n");
    QFile bin(test::TestHome() + "/cd.bin");
    ASSERT_TRUE(bin.open(QIODevice::ReadOnly));
    const QByteArray data = bin.readAll();
    // Each track is 112 sectors of 2352 bytes, each sector holding 588 stereo 16-bit frames.
    ASSERT_EQ(data.size(), 2 * 112 * 2352);
    // The frames checked lie inside a track, which holds 112 * 588 = 65856. The second track's 500
    // Hz is a quarter above the 400 Hz asked.
    for (const auto& [track, frame, hz] :
         {std::tuple{0, 0, 400.0}, {0, 4410, 400.0}, {1, 0, 500.0}, {1, 12345, 500.0}}) {
        std::int16_t left = 0, right = 0;
        tools::CdToneSample(hz, frame, left, right);
        // Byte offset: the track's start plus 4 bytes per stereo frame, e.g. track 1, frame 0 is
        // at 263424.
        const qsizetype at = qsizetype(track) * 112 * 2352 + qsizetype(frame) * 4;
        const auto sample = [&](qsizetype i) {
            // Samples are little-endian, low byte first.
            return static_cast<std::int16_t>(quint8(data[i]) | quint8(data[i + 1]) << 8);
        };
        EXPECT_EQ(sample(at), left) << track << " " << frame;
        EXPECT_EQ(sample(at + 2), right) << track << " " << frame;
        // A quarter turn apart, at full scale: the channels are not silent.
        EXPECT_GT(std::abs(left) + std::abs(right), 8000);
    }
}
