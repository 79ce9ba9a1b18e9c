#include "editlib/Transitions.h"
#include "cutbay/dialogs/EffectPictures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zevlo;
using namespace zevlo::edit;

namespace {

// The share of a frame's points whose mask value lies below the progress.
double Coverage(int code, double progress, int w, int h) {
    int in = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            in += WipeValue(code, (x + 0.5) / w, (y + 0.5) / h, static_cast<double>(w) / h) <
                  progress;
    return static_cast<double>(in) / (w * h);
}

TEST(Transitions, CatalogueHoldsTheNinetyNineWipes) {
    const auto& codes = WipePatterns();
    ASSERT_EQ(codes.size(), 99u);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    for (int n : {1, 8, 48, 74, 105, 114, 125, 131, 160, 207, 214, 228, 236, 246, 254, 264})
        EXPECT_TRUE(IsWipePattern(n)) << n;
    for (int n : {0, 9, 20, 49, 75, 106, 115, 126, 132, 159, 208, 215, 229, 265})
        EXPECT_FALSE(IsWipePattern(n)) << n;
}

TEST(Transitions, EveryWipeGrowsFromNothingToTheWholeFrame) {
    // The incoming clip covers nothing at the start, the whole frame at the
    // end, never less at a later point of the transition, and each pattern
    // is its own.
    const int w = 64, h = 48;
    std::vector<std::vector<bool>> halfway; // per code, three moments
    for (int code : WipePatterns()) {
        EXPECT_LE(Coverage(code, 0.0, w, h), 0.0) << code;
        EXPECT_GE(Coverage(code, 1.0001, w, h), 1.0) << code;
        double last = 0;
        for (double p = 0.1; p < 1.0; p += 0.1) {
            const double c = Coverage(code, p, w, h);
            EXPECT_GE(c, last) << code << " at " << p;
            last = c;
        }
        const double mid = Coverage(code, 0.5, w, h);
        EXPECT_GT(mid, 0.02) << code;
        EXPECT_LT(mid, 0.98) << code;
        // Where the incoming clip shows at a quarter, half and three
        // quarters of the way (a sweep at half-way may look like a bar).
        std::vector<bool> m;
        for (double p : {0.25, 0.5, 0.75})
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    m.push_back(WipeValue(code, (x + 0.5) / w, (y + 0.5) / h, 4.0 / 3) < p);
        halfway.push_back(std::move(m));
    }
    for (std::size_t a = 0; a < halfway.size(); ++a)
        for (std::size_t b = a + 1; b < halfway.size(); ++b) {
            std::size_t diff = 0;
            for (std::size_t i = 0; i < halfway[a].size(); ++i)
                diff += halfway[a][i] != halfway[b][i];
            EXPECT_GT(diff, halfway[a].size() / 100)
                << WipePatterns()[a] << " and " << WipePatterns()[b] << " look alike";
        }
}

std::shared_ptr<AVFrame> Flat(const VideoFormat& fmt, int luma) {
    auto f = MakeBlackPicture(fmt);
    for (int y = 0; y < fmt.height; ++y)
        std::memset(f->data[0] + y * f->linesize[0], luma, static_cast<std::size_t>(fmt.width));
    return f;
}

double ShareOf(const AVFrame* f, const VideoFormat& fmt, int luma) {
    int n = 0;
    for (int y = 0; y < fmt.height; ++y)
        for (int x = 0; x < fmt.width; ++x)
            n += f->data[0][y * f->linesize[0] + x] == luma;
    return static_cast<double>(n) / (fmt.width * fmt.height);
}

TEST(Transitions, MixedPicturesShowTheWipeAndTheFade) {
    VideoFormat fmt;
    fmt.width = 320;
    fmt.height = 240;
    const auto black = Flat(fmt, 16);
    const auto white = Flat(fmt, 235);
    CTransitionMixer mixer;
    for (double p : {0.25, 0.5, 0.75}) {
        const auto f = mixer.Mix(black.get(), white.get(), p, 1, fmt);
        ASSERT_TRUE(f);
        EXPECT_NEAR(ShareOf(f.get(), fmt, 235), p, 0.02) << p;
        // The incoming picture comes in from the left.
        EXPECT_EQ(f->data[0][fmt.width / 10], 235);
        EXPECT_EQ(f->data[0][fmt.width - 1], 16);
    }
    // A shape: the heart at half-way, the incoming picture in the middle
    // and the outgoing one in the corners.
    const auto heart = mixer.Mix(black.get(), white.get(), 0.5, 130, fmt);
    EXPECT_EQ(heart->data[0][fmt.height / 2 * heart->linesize[0] + fmt.width / 2], 235);
    EXPECT_EQ(heart->data[0][0], 16);
    // The fade's middle picture is the even mix of the two.
    const auto mid = mixer.Mix(black.get(), white.get(), 0.5, 0, fmt);
    double sum = 0;
    for (int y = 0; y < fmt.height; ++y)
        for (int x = 0; x < fmt.width; ++x)
            sum += mid->data[0][y * mid->linesize[0] + x];
    const double mean = sum / (fmt.width * fmt.height);
    EXPECT_NEAR(mean, (16 + 235) / 2.0, 0.05 * (16 + 235) / 2.0);
}

TEST(Transitions, CataloguePicturesAreDrawnFromTheMasks) {
    // Code 0 and every wipe have a 128x128 picture; at each point it shows
    // the incoming colour where the mask is below one half.
    ASSERT_FALSE(cutbay::TransitionPicture(0).isNull());
    EXPECT_TRUE(cutbay::TransitionPicture(9).isNull());
    for (int code : WipePatterns()) {
        const QImage img = cutbay::TransitionPicture(code);
        ASSERT_EQ(img.size(), QSize(128, 128)) << code;
        const QRgb incoming = qRgb(38, 84, 160);
        int agree = 0, total = 0;
        for (int y = 1; y < 127; y += 3)
            for (int x = 1; x < 127; x += 3) {
                const bool in = WipeValue(code, (x + 0.5) / 128, (y + 0.5) / 128, 1.0) < 0.5;
                agree += (img.pixel(x, y) == incoming) == in;
                ++total;
            }
        EXPECT_EQ(agree, total) << code;
    }
    const QImage strip = cutbay::EffectPictureStrip();
    EXPECT_EQ(strip.size(), QSize(128, 32));
    EXPECT_TRUE(strip.hasAlphaChannel());
}

} // namespace
