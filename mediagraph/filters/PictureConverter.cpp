/*
 * Fits a picture into a target frame with its displayed shape kept, then scales it in one
 * sws_scale pass straight into the frame, with the surrounding area painted black. FitPicture
 * computes the centred, even-aligned rectangle, and ScaleInto points each plane's write position
 * at that rectangle. CPictureConverter caches the swscale context and the rectangle, and rebuilds
 * them only when the input or target geometry, format or sample aspect ratio changes.
 */
#include "PictureConverter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>

namespace zevlo {

PictureRect FitPicture(int inW, int inH, AVRational sampleAspect, int outW, int outH) {
    PictureRect r{0, 0, outW, outH};
    if (inW <= 0 || inH <= 0 || outW <= 0 || outH <= 0)
        return r;
    // A sample aspect ratio with a non-positive part counts as square.
    const double sar = sampleAspect.num > 0 && sampleAspect.den > 0 ? av_q2d(sampleAspect) : 1.0;
    const double shape = inW * sar / inH; // width over height as shown
    // Rounds to the nearest even value, at least 2.
    auto even = [](double v) { return std::max(2, static_cast<int>(std::lround(v / 2)) * 2); };
    // For example, 1920x1080 into 720x576 has shape 1.778, and 1.778 × 576 = 1024 > 720, so the
    // height becomes even(405) = 406. A 720x576 picture with SAR 16/15 into 1280x720 has shape
    // 1.333, giving width 960.
    if (shape * outH > outW) { // wider than the frame: bars above and below
        r.height = std::min(outH, even(outW / shape));
    } else {
        r.width = std::min(outW, even(outH * shape));
    }
    // A bar of a pixel or two is rounding, not shape.
    if (outW - r.width <= 2)
        r.width = outW;
    if (outH - r.height <= 2)
        r.height = outH;
    // Halving and clearing bit 0 keeps offsets even: (576 − 406) / 2 = 85 becomes 84, which keeps
    // 4:2:0 chroma offsets whole.
    r.x = (outW - r.width) / 2 & ~1;
    r.y = (outH - r.height) / 2 & ~1;
    return r;
}

void ScaleInto(SwsContext* sws, const AVFrame* in, AVFrame* out, const PictureRect& rect) {
    const auto format = static_cast<AVPixelFormat>(out->format);
    const bool fills =
        rect.x == 0 && rect.y == 0 && rect.width == out->width && rect.height == out->height;
    std::uint8_t* planes[4] = {};
    // The frame is painted black only when bars remain; a full-frame scale overwrites everything
    // anyway.
    if (!fills) {
        const std::ptrdiff_t linesizes[4] = {out->linesize[0], out->linesize[1], out->linesize[2],
                                             out->linesize[3]};
        av_image_fill_black(out->data, linesizes, format, AVCOL_RANGE_MPEG, out->width,
                            out->height);
    }
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    for (int p = 0; p < 4 && out->data[p]; ++p) {
        const bool chroma = desc && (p == 1 || p == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        // Chroma planes of subsampled YUV are offset by the shifted position: in YUV420P, x 160
        // and y 84 become 80 and 42.
        const int x = chroma ? rect.x >> desc->log2_chroma_w : rect.x;
        const int y = chroma ? rect.y >> desc->log2_chroma_h : rect.y;
        int bytes = 1;
        // Packed formats keep all components in plane 0, so the x offset is scaled by bytes per
        // pixel.
        if (desc && !(desc->flags & AV_PIX_FMT_FLAG_PLANAR))
            bytes = av_get_padded_bits_per_pixel(desc) / 8; // packed: all in plane 0
        planes[p] = out->data[p] + static_cast<std::ptrdiff_t>(y) * out->linesize[p] + x * bytes;
    }
    // The context was made for the rectangle's size, so writing through the offset plane pointers
    // with the frame's full linesizes fills only the rectangle.
    sws_scale(sws, in->data, in->linesize, 0, in->height, planes, out->linesize);
}

void CPictureConverter::setScaling(int method, bool hdColours) {
    method_ = method;
    hdColours_ = hdColours;
    reset();
}

void CPictureConverter::reset() {
    sws_.reset();
    // The -1 values match no real picture, so the next convert rebuilds the context.
    inW_ = inH_ = inFmt_ = outW_ = outH_ = outFmt_ = -1;
}

ff::FramePtr CPictureConverter::convert(const AVFrame* in, int width, int height,
                                        AVPixelFormat format) {
    // The fast path ignores sample aspect, so the clone keeps the input's SAR rather than 1:1.
    if (in->width == width && in->height == height && in->format == format)
        return ff::FramePtr(av_frame_clone(in));
    // A failed setup leaves sws_ empty, and `!sws_` forces another attempt on every following
    // picture.
    if (!sws_ || in->width != inW_ || in->height != inH_ || in->format != inFmt_ ||
        width != outW_ || height != outH_ || format != outFmt_ ||
        av_cmp_q(in->sample_aspect_ratio, inSar_) != 0) {
        rect_ = FitPicture(in->width, in->height, in->sample_aspect_ratio, width, height);
        sws_.reset(sws_getContext(in->width, in->height, static_cast<AVPixelFormat>(in->format),
                                  rect_.width, rect_.height, format, method_, nullptr, nullptr,
                                  nullptr));
        if (sws_ && hdColours_) {
            // Source coefficients are chosen by height (720 lines and up BT.709, else BT.601); the
            // target is BT.709. Both ranges are limited, and brightness, contrast and saturation
            // are neutral.
            const int* src = sws_getCoefficients(in->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601);
            sws_setColorspaceDetails(sws_.get(), src, 0, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                                     1 << 16, 1 << 16);
        }
        inW_ = in->width;
        inH_ = in->height;
        inFmt_ = in->format;
        inSar_ = in->sample_aspect_ratio;
        outW_ = width;
        outH_ = height;
        outFmt_ = format;
    }
    if (!sws_)
        return nullptr;
    ff::FramePtr frame = ff::MakePicture(format, width, height);
    if (!frame)
        return nullptr;
    ScaleInto(sws_.get(), in, frame.get(), rect_);
    // The bars already account for the source's shape, so the result has square pixels.
    frame->sample_aspect_ratio = {1, 1};
    return frame;
}

} // namespace zevlo
