/*
 * Encodes one still picture chosen by the output's extension. The code picks the encoder and pixel
 * format, paints an RGB24 frame with the colour (and optional pattern), converts it with swscale
 * to the encoder's format, and encodes that one frame. The resulting packet goes to a ".part"
 * file, which is then renamed onto the output path. FFmpeg objects are held by unique_ptr with the
 * deleters below, so each early return frees whatever was allocated.
 */
#include "PictureGenerator.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <memory>
#include <vector>

namespace zevlo::tools {

namespace {

// The FFmpeg free functions take a pointer to the pointer, so each deleter passes the address of
// its own parameter copy.
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

} // namespace

// Returns false with a message in error on any failure; the extension test is case-sensitive, so
// "A.PNG" is rejected as an unknown type.
bool GeneratePicture(const PictureOptions& opt, std::string& error) {
    const std::string& path = opt.output;
    const auto dot = path.rfind('.');
    // rfind also finds a dot in a directory name ("dir.v2/out" gives "v2/out"); that, like a path
    // with no dot (empty extension), ends in the unknown-type branch.
    const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    AVCodecID id;
    AVPixelFormat fmt;
    if (ext == "png") {
        id = AV_CODEC_ID_PNG;
        fmt = AV_PIX_FMT_RGB24;
    } else if (ext == "jpg" || ext == "jpeg") {
        id = AV_CODEC_ID_MJPEG;
        fmt = AV_PIX_FMT_YUVJ420P;
    } else if (ext == "bmp") {
        id = AV_CODEC_ID_BMP;
        fmt = AV_PIX_FMT_BGR24;
    } else {
        error = "unknown picture type: " + ext;
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder(id);
    // A missing encoder leaves enc null, so it is reported together with allocation failures under
    // one message.
    std::unique_ptr<AVCodecContext, CodecFree> enc(codec ? avcodec_alloc_context3(codec) : nullptr);
    std::unique_ptr<AVFrame, FrameFree> rgb(av_frame_alloc()), pic(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> pkt(av_packet_alloc());
    if (!enc || !rgb || !pic || !pkt) {
        error = "no encoder for " + ext;
        return false;
    }
    enc->width = opt.width;
    enc->height = opt.height;
    enc->pix_fmt = fmt;
    // The single frame has pts 0, so this time base only has to be valid for opening the encoder.
    enc->time_base = {1, 25};
    if (id == AV_CODEC_ID_MJPEG) {
        // Fixed-quantiser mode: the qscale is turned into a lambda, e.g. jpegQuality 3 gives 3 *
        // FF_QP2LAMBDA, and full range matches the YUVJ format.
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * opt.jpegQuality;
        enc->color_range = AVCOL_RANGE_JPEG;
    }
    if (avcodec_open2(enc.get(), codec, nullptr) < 0) {
        error = "cannot open the encoder";
        return false;
    }
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = opt.width;
    rgb->height = opt.height;
    pic->format = fmt;
    pic->width = opt.width;
    pic->height = opt.height;
    // Alignment 0 lets FFmpeg pad rows, so linesize can exceed width*3 and rows must be addressed
    // through it.
    if (av_frame_get_buffer(rgb.get(), 0) < 0 || av_frame_get_buffer(pic.get(), 0) < 0) {
        error = "out of memory";
        return false;
    }
    for (int y = 0; y < opt.height; ++y) {
        // The ptrdiff_t cast keeps y * linesize from overflowing int on very tall pictures.
        std::uint8_t* row = rgb->data[0] + static_cast<std::ptrdiff_t>(y) * rgb->linesize[0];
        for (int x = 0; x < opt.width; ++x) {
            int r = opt.red, g = opt.green, b = opt.blue;
            if (opt.pattern) {
                // Rings and stripes over the colour: detail in every block.
                const int v = ((x * x + y * y) / 97 + (x ^ y)) & 63;
                // A 3:1 blend of the colour with the pattern scaled by 4: red 255 and v 35 give
                // (765+140)/4 = 226.
                r = (r * 3 + v * 4) / 4 % 256;
                g = (g * 3 + ((x * 7) & 63) * 4) / 4 % 256;
                b = (b * 3 + ((y * 5) & 63) * 4) / 4 % 256;
            }
            row[x * 3] = static_cast<std::uint8_t>(r);
            row[x * 3 + 1] = static_cast<std::uint8_t>(g);
            row[x * 3 + 2] = static_cast<std::uint8_t>(b);
        }
    }
    SwsContext* sws = sws_getContext(opt.width, opt.height, AV_PIX_FMT_RGB24, opt.width, opt.height,
                                     fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws) {
        error = "no scaler";
        return false;
    }
    if (fmt == AV_PIX_FMT_YUVJ420P) {
        int* inv = nullptr;
        int* table = nullptr;
        int sr = 0, dr = 0, br = 0, co = 0, sa = 0;
        sws_getColorspaceDetails(sws, &inv, &sr, &table, &dr, &br, &co, &sa);
        sws_setColorspaceDetails(sws, inv, sr, table, 1, br, co, sa);
    }
    // One slice covering every row; source and destination sizes are equal, so only the format
    // changes.
    sws_scale(sws, rgb->data, rgb->linesize, 0, opt.height, pic->data, pic->linesize);
    sws_freeContext(sws);
    pic->pts = 0;
    // A null frame flushes the encoder so it hands out its packet; only the first packet received
    // is written.
    if (avcodec_send_frame(enc.get(), pic.get()) < 0 ||
        avcodec_send_frame(enc.get(), nullptr) < 0 ||
        avcodec_receive_packet(enc.get(), pkt.get()) < 0) {
        error = "encoding failed";
        return false;
    }
    // Written under a temporary name and moved into place.
    const std::string part = path + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path;
        return false;
    }
    const bool ok = std::fwrite(pkt->data, 1, static_cast<std::size_t>(pkt->size), f) ==
                    static_cast<std::size_t>(pkt->size);
    // fclose runs first in this condition, so the file is closed even when the write fell short,
    // and any failure removes the partial file.
    if (std::fclose(f) != 0 || !ok || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace zevlo::tools
