#include "PictureConverter.h"

namespace zevlo {

void CPictureConverter::setScaling(int method, bool hdColours) {
    method_ = method;
    hdColours_ = hdColours;
    reset();
}

void CPictureConverter::reset() {
    sws_.reset();
    inW_ = inH_ = inFmt_ = outW_ = outH_ = outFmt_ = -1;
}

ff::FramePtr CPictureConverter::convert(const AVFrame* in, int width, int height,
                                        AVPixelFormat format) {
    if (in->width == width && in->height == height && in->format == format)
        return ff::FramePtr(av_frame_clone(in));
    if (!sws_ || in->width != inW_ || in->height != inH_ || in->format != inFmt_ ||
        width != outW_ || height != outH_ || format != outFmt_) {
        sws_.reset(sws_getContext(in->width, in->height, static_cast<AVPixelFormat>(in->format),
                                  width, height, format, method_, nullptr, nullptr, nullptr));
        if (sws_ && hdColours_) {
            const int* src = sws_getCoefficients(in->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601);
            sws_setColorspaceDetails(sws_.get(), src, 0, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                                     1 << 16, 1 << 16);
        }
        inW_ = in->width;
        inH_ = in->height;
        inFmt_ = in->format;
        outW_ = width;
        outH_ = height;
        outFmt_ = format;
    }
    if (!sws_)
        return nullptr;
    ff::FramePtr frame = ff::MakePicture(format, width, height);
    if (!frame)
        return nullptr;
    sws_scale(sws_.get(), in->data, in->linesize, 0, in->height, frame->data, frame->linesize);
    return frame;
}

} // namespace zevlo
