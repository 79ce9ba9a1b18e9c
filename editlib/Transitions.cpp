#include "Transitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zevlo::edit {

namespace {

// Bytes of one pixel in each plane of an 8-bit format.
struct PlaneLayout {
    int planes = 0;
    int step[4] = {0, 0, 0, 0};
    int shiftX[4] = {0, 0, 0, 0};
    int shiftY[4] = {0, 0, 0, 0};
};

PlaneLayout LayoutOf(AVPixelFormat fmt) {
    PlaneLayout l;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
    if (!d)
        return l;
    for (int i = 0; i < d->nb_components; ++i) {
        const int p = d->comp[i].plane;
        l.planes = std::max(l.planes, p + 1);
        l.step[p] = d->comp[i].step;
        // Chroma planes of YUV are subsampled; luma and alpha are not.
        const bool chroma =
            !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->nb_components >= 3 && (i == 1 || i == 2);
        l.shiftX[p] = chroma ? d->log2_chroma_w : 0;
        l.shiftY[p] = chroma ? d->log2_chroma_h : 0;
    }
    return l;
}

// The unsubsampled size unit of a format: offsets and sizes in multiples.
int AlignX(AVPixelFormat fmt) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
    return d ? 1 << d->log2_chroma_w : 1;
}
int AlignY(AVPixelFormat fmt) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
    return d ? 1 << d->log2_chroma_h : 1;
}

int DownTo(int v, int unit) {
    return v / unit * unit;
}

// YUV formats of full range under their plain name, for the scaler.
AVPixelFormat PlainFormat(AVPixelFormat fmt, bool& fullRange) {
    switch (fmt) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        fullRange = true;
        return AV_PIX_FMT_YUV411P;
    default:
        return fmt;
    }
}

std::shared_ptr<AVFrame> Share(ff::FramePtr f) {
    return std::shared_ptr<AVFrame>(f.release(), ff::FrameFree{});
}

} // namespace

bool IsWipePattern(int code) {
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 41:
    case 42:
    case 101:
    case 102:
    case 119:
    case 201:
    case 202:
    case 203:
    case 204:
        return true;
    default:
        return false;
    }
}

double WipeValue(int code, double x, double y, double aspect) {
    const double cx = std::abs(2 * x - 1), cy = std::abs(2 * y - 1);
    switch (code) {
    case 1:
        return x;
    case 2:
        return y;
    case 3:
        return std::max(x, y);
    case 4:
        return std::max(1 - x, y);
    case 5:
        return std::max(1 - x, 1 - y);
    case 6:
        return std::max(x, 1 - y);
    case 7:
        return 2 * std::max(std::min(x, 1 - x), std::min(y, 1 - y));
    case 21:
        return cx;
    case 22:
        return cy;
    case 23:
        return std::max(cx, y);
    case 24:
        return std::max(1 - x, cy);
    case 25:
        return std::max(cx, 1 - y);
    case 26:
        return std::max(x, cy);
    case 41:
        return (x + y) / 2;
    case 42:
        return (1 - x + y) / 2;
    case 101:
        return std::max(cx, cy);
    case 102:
        return (cx + cy) / 2;
    case 119: {
        // A circle in the frame's own proportions, reaching the corners last.
        const double dx = (2 * x - 1) * aspect, dy = 2 * y - 1;
        return std::sqrt(dx * dx + dy * dy) / std::sqrt(aspect * aspect + 1);
    }
    case 201:
    case 202:
    case 203:
    case 204: {
        // Clockwise sweep from the hand's starting position.
        const double start = (code - 201) * std::numbers::pi / 2;
        double a = std::atan2((x - 0.5) * aspect, 0.5 - y) - start; // 0 at 12 o'clock
        while (a < 0)
            a += 2 * std::numbers::pi;
        while (a >= 2 * std::numbers::pi)
            a -= 2 * std::numbers::pi;
        return a / (2 * std::numbers::pi);
    }
    default:
        return 0;
    }
}

Placement PlacePicture(int srcW, int srcH, AVRational sar, AVPixelFormat srcFmt, int dstW, int dstH,
                       AVPixelFormat dstFmt, StretchMode mode) {
    Placement p;
    const int sax = AlignX(srcFmt), say = AlignY(srcFmt);
    const int dax = AlignX(dstFmt), day = AlignY(dstFmt);
    p.srcW = srcW;
    p.srcH = srcH;
    p.dstW = dstW;
    p.dstH = dstH;
    const double pixelAspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    const double srcShape = srcW * pixelAspect / srcH;
    const double dstShape = static_cast<double>(dstW) / dstH;
    switch (mode) {
    case StretchMode::Stretch:
        break;
    case StretchMode::PreserveAspect:
        if (srcShape > dstShape)
            p.dstH =
                std::clamp(DownTo(static_cast<int>(std::lround(dstW / srcShape)), day), day, dstH);
        else
            p.dstW =
                std::clamp(DownTo(static_cast<int>(std::lround(dstH * srcShape)), dax), dax, dstW);
        break;
    case StretchMode::Fill:
        if (srcShape > dstShape)
            p.srcW = std::clamp(
                DownTo(static_cast<int>(std::lround(srcH * dstShape / pixelAspect)), sax), sax,
                srcW);
        else
            p.srcH = std::clamp(
                DownTo(static_cast<int>(std::lround(srcW * pixelAspect / dstShape)), say), say,
                srcH);
        break;
    case StretchMode::Crop:
        p.srcW = p.dstW = std::max(std::min(DownTo(srcW, std::max(sax, dax)), dstW), 1);
        p.srcH = p.dstH = std::max(std::min(DownTo(srcH, std::max(say, day)), dstH), 1);
        break;
    }
    p.srcX = DownTo((srcW - p.srcW) / 2, sax);
    p.srcY = DownTo((srcH - p.srcH) / 2, say);
    p.dstX = DownTo((dstW - p.dstW) / 2, dax);
    p.dstY = DownTo((dstH - p.dstH) / 2, day);
    return p;
}

std::shared_ptr<AVFrame> MakeBlackPicture(const VideoFormat& fmt) {
    ff::FramePtr f = ff::MakePicture(fmt.pixelFormat, fmt.width, fmt.height);
    if (!f)
        return nullptr;
    ptrdiff_t lines[4];
    for (int i = 0; i < 4; ++i)
        lines[i] = f->linesize[i];
    if (av_image_fill_black(f->data, lines, fmt.pixelFormat, AVCOL_RANGE_MPEG, fmt.width,
                            fmt.height) < 0)
        return nullptr;
    f->sample_aspect_ratio = {1, 1};
    return Share(std::move(f));
}

static ff::FramePtr UnpackPicture(const AVFrame* src) {
    const auto fmt = static_cast<AVPixelFormat>(src->format);
    ff::FramePtr out = ff::MakePicture(AV_PIX_FMT_RGBA, src->width, src->height);
    if (!out || !av_pix_fmt_desc_get(fmt))
        return nullptr;
    ff::SwsPtr sws(sws_getContext(src->width, src->height, fmt, src->width, src->height,
                                  AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr));
    if (!sws || sws_scale(sws.get(), src->data, src->linesize, 0, src->height, out->data,
                          out->linesize) <= 0)
        return nullptr;
    out->sample_aspect_ratio = src->sample_aspect_ratio;
    out->color_range = AVCOL_RANGE_JPEG;
    return out;
}

std::shared_ptr<AVFrame> CPictureScaler::Scale(const AVFrame* src, const VideoFormat& fmt,
                                               StretchMode mode) {
    if (!src || src->width <= 0 || src->height <= 0)
        return nullptr;
    // Pictures with a palette (GIF, 8-bit PNG and BMP) or of one bit per
    // pixel are made plain RGBA first: their pixels cannot be addressed
    // per plane for the crop below, and the palette must travel with them.
    ff::FramePtr unpacked;
    if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(src->format));
        !d || (d->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM))) {
        unpacked = UnpackPicture(src);
        if (!unpacked)
            return nullptr;
        src = unpacked.get();
    }
    const auto srcFmt = static_cast<AVPixelFormat>(src->format);
    bool fullRange = src->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat plain = PlainFormat(srcFmt, fullRange);
    const Placement p = PlacePicture(src->width, src->height, src->sample_aspect_ratio, srcFmt,
                                     fmt.width, fmt.height, fmt.pixelFormat, mode);
    const bool whole = p.dstW == fmt.width && p.dstH == fmt.height;
    std::shared_ptr<AVFrame> out;
    if (whole) {
        ff::FramePtr f = ff::MakePicture(fmt.pixelFormat, fmt.width, fmt.height);
        if (!f)
            return nullptr;
        f->sample_aspect_ratio = {1, 1};
        out = Share(std::move(f));
    } else {
        out = MakeBlackPicture(fmt);
        if (!out)
            return nullptr;
    }
    sws_.reset(sws_getCachedContext(sws_.release(), p.srcW, p.srcH, plain, p.dstW, p.dstH,
                                    fmt.pixelFormat, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws_)
        return nullptr;
    {
        int* invTable = nullptr;
        int* table = nullptr;
        int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(sws_.get(), &invTable, &srcRange, &table, &dstRange,
                                     &brightness, &contrast, &saturation) >= 0)
            sws_setColorspaceDetails(sws_.get(), invTable, fullRange ? 1 : 0, table, dstRange,
                                     brightness, contrast, saturation);
    }
    const PlaneLayout sl = LayoutOf(srcFmt);
    const PlaneLayout dl = LayoutOf(fmt.pixelFormat);
    const std::uint8_t* srcData[4] = {};
    std::uint8_t* dstData[4] = {};
    for (int i = 0; i < sl.planes; ++i)
        srcData[i] = src->data[i] + (p.srcY >> sl.shiftY[i]) * src->linesize[i] +
                     (p.srcX >> sl.shiftX[i]) * sl.step[i];
    for (int i = 0; i < dl.planes; ++i)
        dstData[i] = out->data[i] + (p.dstY >> dl.shiftY[i]) * out->linesize[i] +
                     (p.dstX >> dl.shiftX[i]) * dl.step[i];
    if (sws_scale(sws_.get(), srcData, src->linesize, 0, p.srcH, dstData, out->linesize) <= 0)
        return nullptr;
    return out;
}

const std::vector<std::uint16_t>& CTransitionMixer::maskFor(int code, int width, int height) {
    if (width != maskW_ || height != maskH_) {
        masks_.clear();
        maskW_ = width;
        maskH_ = height;
    }
    auto it = masks_.find(code);
    if (it != masks_.end())
        return it->second;
    std::vector<std::uint16_t> mask(static_cast<std::size_t>(width) * height);
    const double aspect = static_cast<double>(width) / height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixel centres, so a half-way edge falls between two pixels.
            const double v = WipeValue(code, (x + 0.5) / width, (y + 0.5) / height, aspect);
            mask[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint16_t>(std::clamp(v, 0.0, 1.0) * 65535.0);
        }
    return masks_.emplace(code, std::move(mask)).first->second;
}

std::shared_ptr<AVFrame> CTransitionMixer::Mix(const AVFrame* from, const AVFrame* to,
                                               double progress, int code, const VideoFormat& fmt) {
    if (!from || !to) {
        if (!black_ || black_->width != fmt.width || black_->height != fmt.height ||
            black_->format != fmt.pixelFormat)
            black_ = MakeBlackPicture(fmt);
        if (!black_)
            return nullptr;
        if (!from)
            from = black_.get();
        if (!to)
            to = black_.get();
    }
    ff::FramePtr f = ff::MakePicture(fmt.pixelFormat, fmt.width, fmt.height);
    if (!f)
        return nullptr;
    f->sample_aspect_ratio = {1, 1};
    const PlaneLayout l = LayoutOf(fmt.pixelFormat);
    progress = std::clamp(progress, 0.0, 1.0);
    if (!IsWipePattern(code)) {
        const int w = static_cast<int>(std::lround(progress * 256));
        for (int p = 0; p < l.planes; ++p) {
            const int rows = AV_CEIL_RSHIFT(fmt.height, l.shiftY[p]);
            const int bytes = AV_CEIL_RSHIFT(fmt.width, l.shiftX[p]) * l.step[p];
            for (int y = 0; y < rows; ++y) {
                const std::uint8_t* a = from->data[p] + y * from->linesize[p];
                const std::uint8_t* b = to->data[p] + y * to->linesize[p];
                std::uint8_t* o = f->data[p] + y * f->linesize[p];
                for (int x = 0; x < bytes; ++x)
                    o[x] = static_cast<std::uint8_t>((a[x] * (256 - w) + b[x] * w + 128) >> 8);
            }
        }
        return Share(std::move(f));
    }
    const auto& mask = maskFor(code, fmt.width, fmt.height);
    // A point shows the incoming picture once the progress passed its value;
    // at progress 1 everything does.
    const std::uint32_t limit =
        progress >= 1.0 ? 65536u : static_cast<std::uint32_t>(progress * 65535.0 + 0.5);
    for (int p = 0; p < l.planes; ++p) {
        const int rows = AV_CEIL_RSHIFT(fmt.height, l.shiftY[p]);
        const int cols = AV_CEIL_RSHIFT(fmt.width, l.shiftX[p]);
        const int step = l.step[p];
        for (int y = 0; y < rows; ++y) {
            const std::uint8_t* a = from->data[p] + y * from->linesize[p];
            const std::uint8_t* b = to->data[p] + y * to->linesize[p];
            std::uint8_t* o = f->data[p] + y * f->linesize[p];
            const int my = std::min(fmt.height - 1, y << l.shiftY[p]);
            const std::uint16_t* m = mask.data() + static_cast<std::size_t>(my) * fmt.width;
            for (int x = 0; x < cols; ++x) {
                const int mx = std::min(fmt.width - 1, x << l.shiftX[p]);
                const std::uint8_t* s = m[mx] < limit ? b : a;
                std::memcpy(o + x * step, s + x * step, static_cast<std::size_t>(step));
            }
        }
    }
    return Share(std::move(f));
}

} // namespace zevlo::edit
