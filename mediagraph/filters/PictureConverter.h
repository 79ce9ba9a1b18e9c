#pragma once
// Brings a picture to the size and pixel format an encoder takes, in one
// scaling pass, and passes it on untouched (a new reference, no copy) when it
// already fits.

#include "mediagraph/FFmpeg.h"

namespace zevlo {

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
};

} // namespace zevlo
