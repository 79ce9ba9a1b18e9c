/*
 * Synthesises test media files with FFmpeg and reads back the markers it draws. GenerateMedia
 * resolves the container and codecs, then opens one OutStream per wanted stream with openVideo or
 * openAudio and writes the header. It then keeps feeding whichever stream is behind in time to
 * writeVideoFrame or writeAudioFrame until both encoders are drained. Video frames are colour bars
 * with a moving square and, optionally, a binary frame counter in a top strip; audio is a sine
 * tone, optionally with loud bursts each second. ReadFrameCounter and FindClicks decode that strip
 * and those bursts from decoded output, using thresholds matched to the levels drawn here.
 */
#include "MediaGenerator.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

namespace zevlo::tools {

namespace {

// One row of the container table: the libavformat muxer name and the codec names used when none is
// given. The codec names are keys of findEncoder's maps, not libavcodec encoder names.
struct ContainerInfo {
    const char* muxer;
    const char* defaultVideo; // nullptr: audio only
    const char* defaultAudio;
};

// Built once on first call; its keys are the names that --container accepts and containerForPath
// returns.
const std::map<std::string, ContainerInfo>& containers() {
    static const std::map<std::string, ContainerInfo> table = {
        {"avi", {"avi", "mpeg4", "mp3"}},       {"mp4", {"mp4", "h264", "aac"}},
        {"mov", {"mov", "h264", "aac"}},        {"mpegps", {"vob", "mpeg2", "ac3"}},
        {"mpegts", {"mpegts", "mpeg2", "mp2"}}, {"flv", {"flv", "h264", "mp3"}},
        {"3gp", {"3gp", "h264", "aac"}},        {"asf", {"asf", "wmv2", "wma2"}},
        {"wmv", {"asf", "wmv2", "wma2"}},       {"wav", {"wav", nullptr, "pcm"}},
        {"mp3", {"mp3", nullptr, "mp3"}},       {"m4a", {"ipod", nullptr, "aac"}},
        {"ac3", {"ac3", nullptr, "ac3"}},       {"mp2", {"mp2", nullptr, "mp2"}},
        {"aac", {"adts", nullptr, "aac"}},      {"wma", {"asf", nullptr, "wma2"}},
        {"flac", {"flac", nullptr, "flac"}},    {"ogg", {"ogg", nullptr, "vorbis"}},
        {"opus", {"opus", nullptr, "opus"}},
    };
    return table;
}

// Extension of a file name to a container name.
std::string containerForPath(const std::string& path) {
    // Takes the text after the last dot, lowercased, so "clip.MP4" gives "mp4". The extensions
    // mpg, mpeg and vob map to mpegps, and ts and m2ts map to mpegts. Any other extension not in
    // the table, or a name with no dot, gives an empty name, which GenerateMedia reports as an
    // unknown container.
    const auto dot = path.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (ext == "mpg" || ext == "mpeg" || ext == "vob")
        return "mpegps";
    if (ext == "ts" || ext == "m2ts")
        return "mpegts";
    return containers().contains(ext) ? ext : std::string();
}

const AVCodec* findEncoder(const std::string& name, bool video) {
    // Maps the short codec names of the table and command line to libavcodec encoder names. A name
    // missing here, or an encoder not built into the library, gives nullptr.
    static const std::map<std::string, const char*> videoNames = {{"mpeg4", "mpeg4"},
                                                                  {"h264", "libx264"},
                                                                  {"mpeg2", "mpeg2video"},
                                                                  {"wmv2", "wmv2"},
                                                                  {"flv1", "flv"}};
    static const std::map<std::string, const char*> audioNames = {
        {"aac", "aac"},   {"ac3", "ac3"},          {"mp3", "libmp3lame"},
        {"mp2", "mp2"},   {"pcm", "pcm_s16le"},    {"wma2", "wmav2"},
        {"flac", "flac"}, {"vorbis", "libvorbis"}, {"opus", "libopus"}};
    const auto& names = video ? videoNames : audioNames;
    auto it = names.find(name);
    return it == names.end() ? nullptr : avcodec_find_encoder_by_name(it->second);
}

std::string avError(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

struct FormatCloser {
    void operator()(AVFormatContext* ctx) const {
        // The output file is closed only for muxers that write through pb, and only once avio_open
        // has set pb.
        if (ctx && !(ctx->oformat->flags & AVFMT_NOFILE) && ctx->pb)
            avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrCloser {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct SwsCloser {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;

// Everything for one output stream. next counts frames for video and samples for audio, and is
// also the pts in the encoder's time base; total is where next stops. flushed becomes true once
// the encoder has reported end of stream after its final drain.
struct OutStream {
    AVStream* stream = nullptr;
    CodecPtr enc;
    FramePtr frame;  // in the encoder's format
    FramePtr source; // video: yuv420p when the encoder wants another format
    std::unique_ptr<SwsContext, SwsCloser> sws;
    std::unique_ptr<SwrContext, SwrCloser> swr;
    std::int64_t next = 0;  // next frame index or sample number
    std::int64_t total = 0; // frames or samples to write
    bool flushed = false;
};

// Seven bars of 75% colour (yuv), left to right.
constexpr std::uint8_t kBars[7][3] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44},
                                      {112, 72, 58},   {84, 184, 198}, {65, 100, 212},
                                      {35, 212, 114}};

void drawBars(AVFrame* f, std::int64_t index, int total) {
    // Fills a yuv420p frame: luma bars at full resolution, then chroma at half width and half
    // height.
    const int w = f->width, h = f->height;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
        for (int x = 0; x < w; ++x)
            row[x] = kBars[x * 7 / w][0];
    }
    for (int y = 0; y < (h + 1) / 2; ++y) {
        std::uint8_t* u = f->data[1] + static_cast<std::ptrdiff_t>(y) * f->linesize[1];
        std::uint8_t* v = f->data[2] + static_cast<std::ptrdiff_t>(y) * f->linesize[2];
        for (int x = 0; x < (w + 1) / 2; ++x) {
            // Chroma column x covers luma columns 2x and 2x+1, so this picks the bar of column 2x;
            // min keeps the index at 6 or below.
            const int bar = std::min(6, x * 2 * 7 / w);
            u[x] = kBars[bar][1];
            v[x] = kBars[bar][2];
        }
    }
    // A white square that crosses the picture once over the clip, so every
    // frame differs and motion is visible.
    const int side = std::max(2, std::min(w, h) / 6) & ~1;
    // The side is a sixth of the shorter edge, at least 2, and even, like x0 and y0, so the
    // square's chroma rectangle lines up with whole 2x2 luma blocks. For 640x480 the side is 80
    // and y0 is 200, and x0 runs from 0 on the first frame to 560 on the last.
    const int span = std::max(1, w - side);
    // Maps index 0..total-1 linearly onto 0..span; the max guards a one-frame clip against
    // division by zero.
    const int x0 = static_cast<int>((index * span) / std::max(1, total - 1)) & ~1;
    const int y0 = ((h - side) / 2) & ~1;
    for (int y = y0; y < y0 + side && y < h; ++y)
        std::memset(f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0] + x0, 235,
                    static_cast<std::size_t>(std::min(side, w - x0)));
    // Chroma rows and columns are halved to match the square's luma area; 128 makes it neutral
    // grey-white.
    for (int y = y0 / 2; y < (y0 + side) / 2; ++y) {
        std::memset(f->data[1] + static_cast<std::ptrdiff_t>(y) * f->linesize[1] + x0 / 2, 128,
                    static_cast<std::size_t>(std::min(side, w - x0) / 2));
        std::memset(f->data[2] + static_cast<std::ptrdiff_t>(y) * f->linesize[2] + x0 / 2, 128,
                    static_cast<std::size_t>(std::min(side, w - x0) / 2));
    }
}

int counterStripHeight(int h) {
    // An eighth of the height, at least 16, and even so the half-height chroma strip covers it
    // exactly; 480 gives 60. drawCounter and ReadFrameCounter both use it, so they agree on the
    // strip.
    return std::max(16, h / 8) & ~1;
}

// The frame number as a bar code across the top strip (neutral chroma).
void drawCounter(AVFrame* f, std::int64_t index) {
    const int w = f->width;
    const int strip = std::min(f->height, counterStripHeight(f->height));
    for (int bit = 0; bit < kCounterBits; ++bit) {
        // Only the low kCounterBits bits of index are drawn, most significant leftmost, each in an
        // equal-width cell.
        const bool one = (index >> (kCounterBits - 1 - bit)) & 1;
        const int x0 = bit * w / kCounterBits, x1 = (bit + 1) * w / kCounterBits;
        for (int y = 0; y < strip; ++y)
            std::memset(f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0] + x0,
                        one ? 235 : 16, static_cast<std::size_t>(x1 - x0));
    }
    for (int y = 0; y < strip / 2; ++y) {
        std::memset(f->data[1] + static_cast<std::ptrdiff_t>(y) * f->linesize[1], 128,
                    static_cast<std::size_t>((w + 1) / 2));
        std::memset(f->data[2] + static_cast<std::ptrdiff_t>(y) * f->linesize[2], 128,
                    static_cast<std::size_t>((w + 1) / 2));
    }
}

// Drains every packet the encoder has ready. EAGAIN means the encoder wants more input; EOF means
// a flush has finished, so the stream is marked flushed and the main loop stops feeding it.
bool writePackets(AVFormatContext* fmt, OutStream& os, AVPacket* pkt, std::string& error) {
    for (;;) {
        int ret = avcodec_receive_packet(os.enc.get(), pkt);
        if (ret == AVERROR(EAGAIN))
            return true;
        if (ret == AVERROR_EOF) {
            os.flushed = true;
            return true;
        }
        if (ret < 0) {
            error = "encoding failed: " + avError(ret);
            return false;
        }
        // Packets come out in the encoder's time base, while the muxer may change the stream's
        // time base when writing the header, so every packet is rescaled.
        av_packet_rescale_ts(pkt, os.enc->time_base, os.stream->time_base);
        pkt->stream_index = os.stream->index;
        ret = av_interleaved_write_frame(fmt, pkt);
        if (ret < 0) {
            error = "writing failed: " + avError(ret);
            return false;
        }
    }
}

bool openVideo(AVFormatContext* fmt, OutStream& os, const AVCodec* codec,
               const GeneratorOptions& opt, std::string& error) {
    os.stream = avformat_new_stream(fmt, nullptr);
    os.enc.reset(avcodec_alloc_context3(codec));
    if (!os.stream || !os.enc) {
        error = "out of memory";
        return false;
    }
    AVCodecContext* c = os.enc.get();
    c->width = opt.width;
    c->height = opt.height;
    // The time base is the inverse of the frame rate, so a frame's pts is just its index.
    c->time_base = AVRational{opt.rateDen, opt.rateNum};
    c->framerate = AVRational{opt.rateNum, opt.rateDen};
    c->sample_aspect_ratio = AVRational{1, 1};
    c->gop_size = 12;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // When the encoder lists formats without yuv420p, its first listed format is used, and
    // pictures are drawn in yuv420p and converted with sws further down.
    if (codec->pix_fmts) {
        bool has420 = false;
        for (auto p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
            has420 |= *p == AV_PIX_FMT_YUV420P;
        if (!has420)
            c->pix_fmt = codec->pix_fmts[0];
    }
    if (codec->id == AV_CODEC_ID_H264) {
        av_opt_set(c->priv_data, "preset", "veryfast", 0);
        c->bit_rate = static_cast<std::int64_t>(opt.videoKbps) * 1000;
    } else {
        c->bit_rate = static_cast<std::int64_t>(opt.videoKbps) * 1000;
        if (codec->id == AV_CODEC_ID_MPEG2VIDEO)
            c->max_b_frames = 2;
    }
    // Containers that store codec setup apart from the packets need this flag set before
    // avcodec_open2.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int ret = avcodec_open2(c, codec, nullptr);
    if (ret < 0) {
        error = std::string("cannot open video encoder ") + codec->name + ": " + avError(ret);
        return false;
    }
    ret = avcodec_parameters_from_context(os.stream->codecpar, c);
    if (ret < 0) {
        error = "cannot describe the video stream";
        return false;
    }
    os.stream->time_base = c->time_base;
    os.stream->avg_frame_rate = c->framerate;
    os.frame.reset(av_frame_alloc());
    os.frame->format = c->pix_fmt;
    os.frame->width = c->width;
    os.frame->height = c->height;
    if (av_frame_get_buffer(os.frame.get(), 0) < 0) {
        error = "out of memory";
        return false;
    }
    if (c->pix_fmt != AV_PIX_FMT_YUV420P) {
        os.source.reset(av_frame_alloc());
        os.source->format = AV_PIX_FMT_YUV420P;
        os.source->width = c->width;
        os.source->height = c->height;
        os.sws.reset(sws_getContext(c->width, c->height, AV_PIX_FMT_YUV420P, c->width, c->height,
                                    c->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (av_frame_get_buffer(os.source.get(), 0) < 0 || !os.sws) {
            error = "cannot convert pictures for the encoder";
            return false;
        }
    }
    // Duration times frame rate, rounded, at least 1: 10 s at 30000/1001 gives 299.7, so 300
    // frames.
    os.total = std::max<std::int64_t>(
        1, std::llround(opt.duration * opt.rateNum / static_cast<double>(opt.rateDen)));
    return true;
}

bool openAudio(AVFormatContext* fmt, OutStream& os, const AVCodec* codec,
               const GeneratorOptions& opt, std::string& error) {
    os.stream = avformat_new_stream(fmt, nullptr);
    os.enc.reset(avcodec_alloc_context3(codec));
    if (!os.stream || !os.enc) {
        error = "out of memory";
        return false;
    }
    AVCodecContext* c = os.enc.get();
    // Takes the encoder's first listed sample format; swr later converts the planar float tone
    // into it.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->sample_rate = opt.sampleRate;
    av_channel_layout_default(&c->ch_layout, opt.channels);
    // PCM's rate is fixed by sample format, sample rate and channels, so no bit rate is set for
    // it.
    if (codec->id != AV_CODEC_ID_PCM_S16LE)
        c->bit_rate = static_cast<std::int64_t>(opt.audioKbps) * 1000;
    // One tick per sample, so an audio frame's pts is the number of its first sample.
    c->time_base = AVRational{1, opt.sampleRate};
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int ret = avcodec_open2(c, codec, nullptr);
    if (ret < 0) {
        error = std::string("cannot open audio encoder ") + codec->name + ": " + avError(ret);
        return false;
    }
    if (avcodec_parameters_from_context(os.stream->codecpar, c) < 0) {
        error = "cannot describe the audio stream";
        return false;
    }
    os.stream->time_base = c->time_base;
    // Encoders that report no fixed frame size (frame_size 0) get 1024-sample frames.
    const int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
    os.frame.reset(av_frame_alloc());
    os.frame->format = c->sample_fmt;
    os.frame->sample_rate = c->sample_rate;
    os.frame->nb_samples = frameSize;
    av_channel_layout_copy(&os.frame->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(os.frame.get(), 0) < 0) {
        error = "out of memory";
        return false;
    }
    // The tone is made as planar float and converted to what the encoder takes.
    SwrContext* swr = nullptr;
    // Layout and rate are the same on both sides; only the sample format changes, from planar
    // float to the encoder's.
    ret = swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &c->ch_layout,
                              AV_SAMPLE_FMT_FLTP, c->sample_rate, 0, nullptr);
    os.swr.reset(swr);
    if (ret < 0 || swr_init(swr) < 0) {
        error = "cannot convert samples for the encoder";
        return false;
    }
    // Duration times sample rate, rounded, at least 1: 2.5 s at 44100 gives 110250 samples.
    os.total = std::max<std::int64_t>(1, std::llround(opt.duration * opt.sampleRate));
    return true;
}

bool writeVideoFrame(AVFormatContext* fmt, OutStream& os, AVPacket* pkt, bool counter,
                     std::string& error) {
    // Past the last frame, a null frame starts the encoder's flush, and writePackets drains it to
    // end of stream.
    if (os.next >= os.total) {
        avcodec_send_frame(os.enc.get(), nullptr);
        return writePackets(fmt, os, pkt, error);
    }
    // The encoder may still hold a reference to the previous frame's buffers; making the frame
    // writable gives it a fresh buffer in that case.
    if (av_frame_make_writable(os.frame.get()) < 0) {
        error = "out of memory";
        return false;
    }
    // With a converter, the picture is drawn in the yuv420p source frame and scaled into the
    // encoder's frame; without one, it is drawn straight into the encoder's frame.
    if (os.sws) {
        av_frame_make_writable(os.source.get());
        drawBars(os.source.get(), os.next, static_cast<int>(os.total));
        if (counter)
            drawCounter(os.source.get(), os.next);
        sws_scale(os.sws.get(), os.source->data, os.source->linesize, 0, os.source->height,
                  os.frame->data, os.frame->linesize);
    } else {
        drawBars(os.frame.get(), os.next, static_cast<int>(os.total));
        if (counter)
            drawCounter(os.frame.get(), os.next);
    }
    os.frame->pts = os.next++;
    const int ret = avcodec_send_frame(os.enc.get(), os.frame.get());
    if (ret < 0) {
        error = "encoding a picture failed: " + avError(ret);
        return false;
    }
    return writePackets(fmt, os, pkt, error);
}

// The sound at sample n: the tone, or with clicks a quieter tone and a
// burst at each whole second.
float soundAt(std::int64_t n, int rate, double toneHz, bool clicks) {
    // Without clicks the tone has amplitude 0.3. With clicks, the first round(kClickSeconds*rate)
    // samples of each whole second are a 2000 Hz cosine at 0.9, and the rest is the tone at 0.1.
    // The cosine starts at its peak, so a burst's first sample is already loud. FindClicks' 0.5
    // threshold lies between the burst level and both tone levels.
    const double t = static_cast<double>(n) / rate;
    if (!clicks)
        return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * toneHz * t));
    const std::int64_t intoSecond = n % rate;
    if (intoSecond < std::llround(kClickSeconds * rate))
        return static_cast<float>(
            0.9 * std::cos(2 * std::numbers::pi * 2000.0 * static_cast<double>(intoSecond) / rate));
    return static_cast<float>(0.1 * std::sin(2 * std::numbers::pi * toneHz * t));
}

bool writeAudioFrame(AVFormatContext* fmt, OutStream& os, AVPacket* pkt, double toneHz, bool clicks,
                     std::string& error) {
    // As for video, running past total starts and drains the encoder's flush.
    if (os.next >= os.total) {
        avcodec_send_frame(os.enc.get(), nullptr);
        return writePackets(fmt, os, pkt, error);
    }
    AVCodecContext* c = os.enc.get();
    const int frameSize = os.frame->nb_samples;
    // Encoders with no fixed frame size, or that accept a short last frame or varying sizes, get
    // exactly the remaining samples; all others always get a full frame.
    const bool partialOk =
        c->frame_size == 0 || (c->codec->capabilities &
                               (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
    int count = static_cast<int>(std::min<std::int64_t>(frameSize, os.total - os.next));
    // For example, 1 s at 48000 Hz with 1024-sample frames gives 46 full frames covering 47104
    // samples, and a last count of 896. A fixed-size encoder then gets 1024 samples, with 128
    // zeros at the end, since the planes start zero-filled.
    const int produced = partialOk ? count : frameSize; // pad the last frame with silence
    const int channels = c->ch_layout.nb_channels;
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(channels),
                                           std::vector<float>(static_cast<std::size_t>(frameSize)));
    // Every channel gets the same sample.
    for (int i = 0; i < count; ++i) {
        const float s = soundAt(os.next + i, c->sample_rate, toneHz, clicks);
        for (auto& p : planes)
            p[static_cast<std::size_t>(i)] = s;
    }
    std::vector<const std::uint8_t*> in;
    for (auto& p : planes)
        in.push_back(reinterpret_cast<const std::uint8_t*>(p.data()));
    if (av_frame_make_writable(os.frame.get()) < 0) {
        error = "out of memory";
        return false;
    }
    // nb_samples is shortened for this frame only and set back to the allocated size after
    // sending, so the next frame is made and converted at full size.
    os.frame->nb_samples = produced;
    const int got = swr_convert(os.swr.get(), os.frame->data, produced, in.data(), produced);
    if (got != produced) {
        error = "sample conversion failed";
        return false;
    }
    os.frame->pts = os.next;
    // next advances by real samples only, so padding never counts toward total, and the next pts
    // follows straight on.
    os.next += count;
    const int ret = avcodec_send_frame(c, os.frame.get());
    os.frame->nb_samples = frameSize;
    if (ret < 0) {
        error = "encoding sound failed: " + avError(ret);
        return false;
    }
    return writePackets(fmt, os, pkt, error);
}

bool parseInt(const std::string& s, int& out, int lo, int hi) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // The whole string must be a base-10 integer within lo..hi. Empty input, trailing text or an
    // out-of-range value fails and leaves out unchanged.
    if (s.empty() || *end != '\0' || v < lo || v > hi)
        return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

bool ParseGeneratorArgs(int argc, char** argv, GeneratorOptions& opt, std::string& error) {
    // Flags take no value, and any argument not starting with "--" is the output file, at most
    // one. Other options take their value after '=' or from the next argument, and an unknown key
    // or a bad value stops parsing with an error naming it.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--quiet" || a == "--counter" || a == "--clicks") {
            (a == "--quiet" ? opt.quiet : a == "--counter" ? opt.frameCounter : opt.clicks) = true;
            continue;
        }
        if (a.rfind("--", 0) != 0) {
            if (!opt.output.empty()) {
                error = "more than one output file given";
                return false;
            }
            opt.output = a;
            continue;
        }
        std::string key = a, value;
        const auto eq = a.find('=');
        if (eq != std::string::npos) {
            key = a.substr(0, eq);
            value = a.substr(eq + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            error = "missing value for " + a;
            return false;
        }
        bool ok = true;
        if (key == "--container")
            opt.container = value;
        else if (key == "--vcodec")
            opt.vcodec = value;
        else if (key == "--acodec")
            opt.acodec = value;
        else if (key == "--size") {
            const auto x = value.find('x');
            // Both sides must be even, because yuv420p halves width and height for chroma;
            // "640x480" is accepted.
            ok = x != std::string::npos && parseInt(value.substr(0, x), opt.width, 16, 8192) &&
                 parseInt(value.substr(x + 1), opt.height, 16, 8192) && opt.width % 2 == 0 &&
                 opt.height % 2 == 0;
        } else if (key == "--rate") {
            const auto slash = value.find('/');
            // A bare integer (up to 1000) is whole frames per second; a fraction such as
            // "30000/1001" allows fractional rates, with each part up to 1000000.
            if (slash == std::string::npos) {
                ok = parseInt(value, opt.rateNum, 1, 1000);
                opt.rateDen = 1;
            } else {
                ok = parseInt(value.substr(0, slash), opt.rateNum, 1, 1000000) &&
                     parseInt(value.substr(slash + 1), opt.rateDen, 1, 1000000);
            }
        } else if (key == "--duration") {
            char* end = nullptr;
            opt.duration = std::strtod(value.c_str(), &end);
            ok = !value.empty() && *end == '\0' && opt.duration > 0 && opt.duration <= 36000;
        } else if (key == "--channels")
            ok = parseInt(value, opt.channels, 1, 8);
        else if (key == "--sample-rate")
            ok = parseInt(value, opt.sampleRate, 8000, 192000);
        else if (key == "--vbitrate")
            ok = parseInt(value, opt.videoKbps, 16, 100000);
        else if (key == "--abitrate")
            ok = parseInt(value, opt.audioKbps, 8, 1536);
        else if (key == "--tone") {
            int hz = 0;
            ok = parseInt(value, hz, 20, 20000);
            opt.toneHz = hz;
        } else {
            error = "unknown option " + key;
            return false;
        }
        if (!ok) {
            error = "bad value for " + key + ": " + value;
            return false;
        }
    }
    if (opt.output.empty()) {
        error = "no output file given";
        return false;
    }
    return true;
}

// opt is taken by value, so the defaults filled in below stay local to this call.
bool GenerateMedia(GeneratorOptions opt, std::string& error) {
    if (opt.quiet)
        av_log_set_level(AV_LOG_ERROR); // encoders' statistics are noise here
    if (opt.container.empty())
        opt.container = containerForPath(opt.output);
    auto cit = containers().find(opt.container);
    if (cit == containers().end()) {
        error = "unknown container '" + opt.container + "'";
        return false;
    }
    const ContainerInfo& info = cit->second;
    if (opt.vcodec.empty())
        opt.vcodec = info.defaultVideo ? info.defaultVideo : "none";
    if (opt.acodec.empty())
        opt.acodec = info.defaultAudio;
    const bool wantVideo = opt.vcodec != "none";
    const bool wantAudio = opt.acodec != "none";
    if (!wantVideo && !wantAudio) {
        error = "neither video nor audio asked for";
        return false;
    }
    const AVCodec* vcodec = wantVideo ? findEncoder(opt.vcodec, true) : nullptr;
    const AVCodec* acodec = wantAudio ? findEncoder(opt.acodec, false) : nullptr;
    if (wantVideo && !vcodec) {
        error = "unknown or missing video encoder '" + opt.vcodec + "'";
        return false;
    }
    if (wantAudio && !acodec) {
        error = "unknown or missing audio encoder '" + opt.acodec + "'";
        return false;
    }

    AVFormatContext* raw = nullptr;
    int ret = avformat_alloc_output_context2(&raw, nullptr, info.muxer, opt.output.c_str());
    FormatPtr fmt(raw);
    if (ret < 0 || !fmt) {
        error = "cannot make a " + opt.container + " file: " + avError(ret);
        return false;
    }
    // avformat_query_codec returns 1 when supported, 0 when not and a negative value when unknown.
    // Only a definite 0 stops here; otherwise the muxer can still refuse the stream when the
    // header is written.
    if (wantVideo && avformat_query_codec(fmt->oformat, vcodec->id, FF_COMPLIANCE_NORMAL) == 0) {
        error = std::string(vcodec->name) + " video cannot be stored in " + opt.container;
        return false;
    }
    if (wantAudio && avformat_query_codec(fmt->oformat, acodec->id, FF_COMPLIANCE_NORMAL) == 0) {
        error = std::string(acodec->name) + " audio cannot be stored in " + opt.container;
        return false;
    }

    OutStream video, audio;
    // Both streams must exist and have their parameters set before the file is opened and the
    // header written.
    if (wantVideo && !openVideo(fmt.get(), video, vcodec, opt, error))
        return false;
    if (wantAudio && !openAudio(fmt.get(), audio, acodec, opt, error))
        return false;

    // Muxers flagged AVFMT_NOFILE handle their own output, so no pb is opened for them.
    if (!(fmt->oformat->flags & AVFMT_NOFILE)) {
        ret = avio_open(&fmt->pb, opt.output.c_str(), AVIO_FLAG_WRITE);
        if (ret < 0) {
            error = "cannot create " + opt.output + ": " + avError(ret);
            return false;
        }
    }
    ret = avformat_write_header(fmt.get(), nullptr);
    if (ret < 0) {
        error = "the " + opt.container + " muxer refused the streams: " + avError(ret);
        return false;
    }

    PacketPtr pkt(av_packet_alloc());
    bool ok = true;
    // Interleave by time: always feed the stream that is furthest behind.
    while (ok && ((wantVideo && !video.flushed) || (wantAudio && !audio.flushed))) {
        bool doVideo = wantVideo && !video.flushed;
        // Compares frame index and sample number across their time bases, with ties going to
        // video. For example, at 25 fps and 48000 Hz, video frame 2 (0.08 s) goes before audio
        // sample 4096 (about 0.085 s). Once either stream is flushed, only the other one is fed.
        if (doVideo && wantAudio && !audio.flushed) {
            doVideo = av_compare_ts(video.next, video.enc->time_base, audio.next,
                                    audio.enc->time_base) <= 0;
        }
        ok = doVideo ? writeVideoFrame(fmt.get(), video, pkt.get(), opt.frameCounter, error)
                     : writeAudioFrame(fmt.get(), audio, pkt.get(), opt.toneHz, opt.clicks, error);
    }
    if (!ok)
        return false;
    ret = av_write_trailer(fmt.get());
    if (ret < 0) {
        error = "finishing the file failed: " + avError(ret);
        return false;
    }
    return true;
}

// Decodes drawCounter's strip from any luma source, sampling the middle row of the strip. It
// returns -1 when the picture is too small, or when any cell's mean lies between 80 and 170, that
// is, neither clearly dark nor clearly bright.
int ReadFrameCounter(const std::function<int(int x, int y)>& lumaAt, int width, int height) {
    if (width < kCounterBits || height < 16)
        return -1;
    const int y = counterStripHeight(height) / 2;
    int value = 0;
    for (int bit = 0; bit < kCounterBits; ++bit) {
        // The middle half of the cell, so scaling and coding at its edges
        // do not matter.
        const int x0 = bit * width / kCounterBits, x1 = (bit + 1) * width / kCounterBits;
        // Requiring width of at least kCounterBits gives every cell at least one column, and the
        // max keeps at least one pixel to average, so the division below is never by zero.
        const int from = x0 + (x1 - x0) / 4, to = std::max(from + 1, x1 - (x1 - x0) / 4);
        int sum = 0;
        for (int x = from; x < to; ++x)
            sum += lumaAt(x, y);
        const int mean = sum / (to - from);
        if (mean > 80 && mean < 170)
            return -1;
        // Bits are read most significant first, matching drawCounter's left-to-right order.
        value = value << 1 | (mean >= 170);
    }
    return value;
}

int ReadFrameCounter(const std::uint8_t* luma, int linesize, int width, int height) {
    // Adapts a plain luma plane with row stride linesize to the callback form.
    return ReadFrameCounter(
        [&](int x, int y) { return luma[static_cast<std::ptrdiff_t>(y) * linesize + x]; }, width,
        height);
}

// Returns the first sample of each loud run: a sample with magnitude at least 0.5 that comes more
// than quiet samples (0.3 s) after the previous loud one. At 48000 Hz quiet is 14400, so all loud
// samples within one burst, or bursts less than 0.3 s apart, give a single entry.
std::vector<std::int64_t> FindClicks(const float* samples, std::int64_t count, int sampleRate) {
    std::vector<std::int64_t> clicks;
    const std::int64_t quiet = sampleRate * 3 / 10;
    // Starting lastLoud more than quiet samples back lets a loud sample at index 0 count as a
    // click.
    std::int64_t lastLoud = -quiet - 1;
    for (std::int64_t i = 0; i < count; ++i) {
        if (std::fabs(samples[i]) < 0.5f)
            continue;
        if (i - lastLoud > quiet)
            clicks.push_back(i);
        lastLoud = i;
    }
    return clicks;
}

} // namespace zevlo::tools
