#pragma once
// FFmpeg headers and owning pointers for its objects.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace zevlo::ff {

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct InputFree {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct OutputFree {
    void operator()(AVFormatContext* f) const { avformat_free_context(f); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFree {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
// I/O of our own (avio_alloc_context): the buffer FFmpeg may have swapped
// is freed with it.
struct IOFree {
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct ParamsFree {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};

using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using InputPtr = std::unique_ptr<AVFormatContext, InputFree>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoFree>;
using ParamsPtr = std::unique_ptr<AVCodecParameters, ParamsFree>;
using IOPtr = std::unique_ptr<AVIOContext, IOFree>;

// Shared, read-only codec parameters (media types, encoders): a copy of
// `par`, or null when FFmpeg has no memory for it.
inline std::shared_ptr<const AVCodecParameters> ShareParameters(const AVCodecParameters* par) {
    ParamsPtr copy(avcodec_parameters_alloc());
    if (!copy || !par || avcodec_parameters_copy(copy.get(), par) < 0)
        return nullptr;
    return std::shared_ptr<const AVCodecParameters>(copy.release(), ParamsFree{});
}

inline PacketPtr MakePacket() {
    return PacketPtr(av_packet_alloc());
}
inline FramePtr MakeFrame() {
    return FramePtr(av_frame_alloc());
}
// A picture with buffers of its own; null when memory runs out.
inline FramePtr MakePicture(AVPixelFormat format, int width, int height) {
    FramePtr f = MakeFrame();
    if (!f)
        return nullptr;
    f->format = format;
    f->width = width;
    f->height = height;
    return av_frame_get_buffer(f.get(), 0) < 0 ? nullptr : std::move(f);
}

inline std::string ErrorText(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

// Media time is in 100-ns units.
inline constexpr AVRational kMediaTimeBase{1, 10000000};

} // namespace zevlo::ff
