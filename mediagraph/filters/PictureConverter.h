#pragma once
// Brings a picture to the size and pixel format an encoder takes, in one
// scaling pass, and passes it on untouched (a new reference, no copy) when it
// already fits.

#include "mediagraph/FFmpeg.h"

namespace zevlo {

// Where a picture goes inside a frame of square pixels: as large as fits with
// its own shape (its sample aspect ratio counted; 0/1 means square), centred,
// at even offsets and sizes.
struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
};
PictureRect FitPicture(int inW, int inH, AVRational sampleAspect, int outW, int outH);

// Scales `in` with `sws` (made for the rect's size) into `out` (allocated),
// black around the rect.
void ScaleInto(SwsContext* sws, const AVFrame* in, AVFrame* out, const PictureRect& rect);

// Brings pictures to another size (kept in shape, black bars where it does
// not fill) and pixel format.
class CPictureConverter {
public:
    // Nothing when the conversion cannot be set up or memory runs out.
    ff::FramePtr convert(const AVFrame* in, int width, int height, AVPixelFormat format);
    void reset();
    // The scaling method (SWS_BICUBIC unless set) and, with hdColours,
    // pictures in BT.709 colours (sources from 720 lines up taken as BT.709,
    // smaller ones as BT.601). Starts a new setup.
    void setScaling(int method, bool hdColours);

private:
    int method_ = SWS_BICUBIC;
    bool hdColours_ = false;
    ff::SwsPtr sws_;
    int inW_ = -1, inH_ = -1, inFmt_ = -1;
    int outW_ = -1, outH_ = -1, outFmt_ = -1;
    AVRational inSar_{0, 1};
    PictureRect rect_;
};

} // namespace zevlo
