/*
 * Generates two-second clips in many containers and codecs with the media generator, then checks
 * what the media-info object reports for each: duration, which streams exist, audio format,
 * picture size, frame rate and a small thumbnail as a DIB. A second test writes junk, a halved
 * file and a path that is never created, and expects Open and every later query to fail.
 */
#include "mediagraph/MediaInfo.h"
#include "mediagraph/filters/InstalledFilters.h"
#include "support/MediaProbe.h"
#include "support/TestEnvironment.h"
#include "tools/mediagen/MediaGenerator.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zevlo;

namespace {

// A width of 0 marks a clip with sound only; the frame rate is the fraction rateNum/rateDen.
struct Clip {
    const char* file;
    const char* vcodec;
    const char* acodec;
    int width, height, rateNum, rateDen, sampleRate, channels;
};

const Clip kClips[] = {
    {"a.avi", "mpeg4", "ac3", 640, 480, 25, 1, 48000, 2},
    {"b.mp4", "h264", "aac", 320, 240, 30000, 1001, 44100, 2},
    {"c.mov", "mpeg4", "pcm", 352, 288, 24, 1, 22050, 1},
    {"d.mpg", "mpeg2", "mp2", 720, 576, 25, 1, 48000, 2},
    {"e.ts", "h264", "aac", 640, 360, 25, 1, 48000, 2},
    {"f.flv", "h264", "mp3", 320, 240, 25, 1, 44100, 2},
    {"g.3gp", "mpeg4", "aac", 176, 144, 15, 1, 22050, 1},
    {"h.wmv", "wmv2", "wma2", 320, 240, 25, 1, 44100, 2},
    {"i.vob", "mpeg2", "ac3", 720, 480, 30000, 1001, 48000, 6},
    // sound only
    {"j.wav", "none", "pcm", 0, 0, 0, 0, 44100, 2},
    {"k.mp3", "none", "mp3", 0, 0, 0, 0, 48000, 2},
    {"l.m4a", "none", "aac", 0, 0, 0, 0, 32000, 1},
    {"m.wma", "none", "wma2", 0, 0, 0, 0, 44100, 2},
};

// Video options are set only for clips with a width, so sound-only clips leave them at their
// defaults; a generator failure is recorded with EXPECT and the path is returned anyway.
QString make(const Clip& c) {
    tools::GeneratorOptions opt;
    opt.output = (test::TestHome() + "/" + c.file).toStdString();
    opt.vcodec = c.vcodec;
    opt.acodec = c.acodec;
    if (c.width) {
        opt.width = c.width;
        opt.height = c.height;
        opt.rateNum = c.rateNum;
        opt.rateDen = c.rateDen;
    }
    opt.sampleRate = c.sampleRate;
    opt.channels = c.channels;
    opt.duration = 2;
    opt.quiet = true;
    std::string error;
    EXPECT_TRUE(tools::GenerateMedia(opt, error)) << error;
    return QString::fromStdString(opt.output);
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Little-endian 32-bit read; the top byte is cast before the shift by 24 because an 8-bit
    // value promotes to int, where 255 << 24 would overflow.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

} // namespace

TEST(MediaInfo, ReportsEveryContainerAndSoundFile) {
    RegisterInstalledFilters();
    for (const Clip& c : kClips) {
        SCOPED_TRACE(c.file);
        const QString path = make(c);
        std::shared_ptr<IMediaInfo> info;
        ASSERT_EQ(CoCreateInstance(CLSID_MediaInfo, info), S_OK);
        ASSERT_EQ(info->Open(path.toStdString()), S_OK);
        double duration = 0;
        ASSERT_EQ(info->GetDuration(duration), S_OK);
        // Allows 0.15 s either way around the generated two seconds.
        EXPECT_NEAR(duration, 2.0, 0.15);
        bool video = false, audio = false;
        info->HasVideo(video);
        info->HasAudio(audio);
        EXPECT_EQ(video, c.width > 0);
        EXPECT_TRUE(audio);
        int rate = 0, channels = 0, bits = 0;
        ASSERT_EQ(info->GetAudioFormat(rate, channels, bits), S_OK);
        EXPECT_EQ(rate, c.sampleRate);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(bits, 16);
        std::vector<std::uint8_t> dib;
        if (!video) {
            // A clip without video must refuse to give a frame.
            EXPECT_TRUE(FAILED(info->GetFrame(1.0, 64, 48, dib)));
            continue;
        }
        int w = 0, h = 0;
        ASSERT_EQ(info->GetVideoSize(w, h), S_OK);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        double fps = 0;
        ASSERT_EQ(info->GetFrameRate(fps), S_OK);
        // For 30000/1001 this expects about 29.97.
        EXPECT_NEAR(fps, double(c.rateNum) / c.rateDen, 0.01);

        ASSERT_EQ(info->GetFrame(duration / 2, 64, 48, dib), S_OK);
        // A 40-byte BITMAPINFOHEADER plus 64 x 48 pixels of 3 bytes: 40 + 9216 = 9256; a row is
        // 192 bytes, already a multiple of 4, so there is no padding.
        ASSERT_EQ(dib.size(), 40u + 64 * 3 * 48);
        EXPECT_EQ(le32(dib, 0), 40u);
        EXPECT_EQ(le32(dib, 4), 64u);
        EXPECT_EQ(le32(dib, 8), 48u);
        // Offset 14 of the header is the bit count, 24 for three bytes per pixel.
        EXPECT_EQ(dib[14], 24);
        // Colour bars: the left edge is light grey, the right edge blue.
        const std::size_t row = 40 + 64 * 3 * 4; // a row near the bottom
        // Pixels are stored blue, green, red, so row + 1 is the green byte of the first pixel and
        // row + 189 the blue byte of the last one, 63 pixels in.
        const int leftGrey = dib[row + 1];
        const int rightBlue = dib[row + 63 * 3], rightGreen = dib[row + 63 * 3 + 1];
        EXPECT_GT(leftGrey, 150);
        EXPECT_GT(rightBlue, rightGreen + 40);
    }
}

TEST(MediaInfo, RefusesDamagedAndMissingFilesWithoutHarm) {
    RegisterInstalledFilters();
    QFile junk(test::TestHome() + "/junk.mp4");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(10000, '\x42'));
    junk.close();
    const QString half = make(kClips[1]);
    QFile f(half);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.resize(f.size() / 2); // its index is at the end: gone
    f.close();
    // The third path is never created, so the three cases are a file of junk, a file with its end
    // cut off, and no file.
    for (const QString& path : {junk.fileName(), half, test::TestHome() + "/fehlt.avi"}) {
        CMediaInfo info;
        EXPECT_TRUE(FAILED(info.Open(path.toStdString()))) << path.toStdString();
        double d = 0;
        bool v = true;
        std::vector<std::uint8_t> dib;
        EXPECT_TRUE(FAILED(info.GetDuration(d)));
        EXPECT_TRUE(FAILED(info.HasVideo(v)));
        EXPECT_TRUE(FAILED(info.GetFrame(0, 64, 48, dib)));
    }
}
