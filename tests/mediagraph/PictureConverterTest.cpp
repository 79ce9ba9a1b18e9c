// The picture converter: its HD colour setting turns RGB pictures into
// BT.709 luma and chroma, and plain conversion keeps BT.601.

#include "mediagraph/filters/PictureConverter.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace zevlo;

namespace {

// A picture of pure red, RGB24.
ff::FramePtr RedPicture(int width, int height) {
    ff::FramePtr f = ff::MakePicture(AV_PIX_FMT_RGB24, width, height);
    for (int y = 0; f && y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = f->data[0] + y * f->linesize[0] + x * 3;
            p[0] = 255;
            p[1] = p[2] = 0;
        }
    return f;
}

} // namespace

TEST(PictureConverter, HdColoursGiveBT709AndPlainConversionBT601) {
    // Studio-range red: luma 81 and Cb 90 in BT.601, luma 63 and Cb 102 in BT.709.
    ff::FramePtr red = RedPicture(1280, 720);
    ASSERT_TRUE(red);
    for (const bool hd : {false, true}) {
        SCOPED_TRACE(hd ? "HD colours" : "plain");
        const int luma = hd ? 63 : 81, cb = hd ? 102 : 90;
        CPictureConverter converter;
        converter.setScaling(SWS_BILINEAR, hd);
        ff::FramePtr out = converter.convert(red.get(), 640, 360, AV_PIX_FMT_YUV420P);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width, 640);
        EXPECT_EQ(out->height, 360);
        const int y = out->data[0][180 * out->linesize[0] + 320];
        const int u = out->data[1][90 * out->linesize[1] + 160];
        EXPECT_LE(std::abs(y - luma), 2) << "luma " << y;
        EXPECT_LE(std::abs(u - cb), 2) << "Cb " << u;
    }
}
