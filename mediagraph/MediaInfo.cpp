/*
 * Reads what a media file holds and grabs one picture from it, for quick listing rather than
 * playback. Open picks the best video and audio streams through OpenInput and keeps the opened
 * container with their indexes. The getters read only those stored parameters. GetFrame decodes
 * from that same container, seeking first, so its read position moves. One mutex guards the
 * container and both indexes across every call, which also keeps the seeking and reading of
 * concurrent GetFrame calls apart. Every getter returns E_FAIL until an Open has succeeded.
 */
#include "MediaInfo.h"

#include "OpenInput.h"

#include <cstring>

namespace zevlo {

HRESULT CMediaInfo::Open(const std::string& path) {
    // The old container and indexes are dropped before anything can fail, so a failed Open leaves
    // the object empty and the getters return E_FAIL.
    std::lock_guard lock(mutex_);
    input_.reset();
    video_ = audio_ = -1;
    ff::InputPtr input;
    const HRESULT hr = OpenInput(path, nullptr, nullptr, input);
    if (FAILED(hr))
        return hr;
    const int v = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int a = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // A cover image counts as a video stream in FFmpeg, so it is skipped, and so is a stream
    // without a known width.
    if (v >= 0 && !(input->streams[v]->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
        input->streams[v]->codecpar->width > 0)
        video_ = v;
    if (a >= 0 && input->streams[a]->codecpar->sample_rate > 0)
        audio_ = a;
    // Neither usable stream means the file is refused; the local input is freed on return and
    // input_ stays empty.
    if (video_ < 0 && audio_ < 0)
        return VFW_E_UNSUPPORTED_STREAM;
    input_ = std::move(input);
    return S_OK;
}

HRESULT CMediaInfo::GetDuration(double& seconds) const {
    std::lock_guard lock(mutex_);
    if (!input_)
        return E_FAIL;
    // The container's duration is in AV_TIME_BASE units (microseconds), so 90,500,000 gives 90.5
    // s.
    if (input_->duration > 0) {
        seconds = static_cast<double>(input_->duration) / AV_TIME_BASE;
        return S_OK;
    }
    // Open never keeps a container with both indexes negative, so s is a valid stream here,
    // preferring video.
    const int s = video_ >= 0 ? video_ : audio_;
    const AVStream* st = input_->streams[s];
    if (st->duration <= 0)
        return E_FAIL;
    // For example, a stream duration of 900,000 in a 1/90000 time base gives 10 s.
    seconds = static_cast<double>(st->duration) * av_q2d(st->time_base);
    return S_OK;
}

HRESULT CMediaInfo::HasVideo(bool& video) const {
    std::lock_guard lock(mutex_);
    // The flag is written even when nothing is open, in which case it is false and the result is
    // E_FAIL.
    video = video_ >= 0;
    return input_ ? S_OK : E_FAIL;
}

HRESULT CMediaInfo::HasAudio(bool& audio) const {
    std::lock_guard lock(mutex_);
    audio = audio_ >= 0;
    return input_ ? S_OK : E_FAIL;
}

HRESULT CMediaInfo::GetVideoSize(int& width, int& height) const {
    std::lock_guard lock(mutex_);
    if (!input_ || video_ < 0)
        return E_FAIL;
    width = input_->streams[video_]->codecpar->width;
    height = input_->streams[video_]->codecpar->height;
    return S_OK;
}

HRESULT CMediaInfo::GetFrameRate(double& fps) const {
    std::lock_guard lock(mutex_);
    if (!input_ || video_ < 0)
        return E_FAIL;
    // av_guess_frame_rate combines the stream's and the container's rate hints; a zero or negative
    // part means no rate was found.
    const AVRational r = av_guess_frame_rate(input_.get(), input_->streams[video_], nullptr);
    if (r.num <= 0 || r.den <= 0)
        return E_FAIL;
    fps = av_q2d(r);
    return S_OK;
}

HRESULT CMediaInfo::GetAudioFormat(int& sampleRate, int& channels, int& bitsPerSample) const {
    std::lock_guard lock(mutex_);
    if (!input_ || audio_ < 0)
        return E_FAIL;
    const AVCodecParameters* p = input_->streams[audio_]->codecpar;
    sampleRate = p->sample_rate;
    // The channel count comes from the channel layout, which is filled even when the layout order
    // is unknown.
    channels = p->ch_layout.nb_channels;
    // PCM tells its own sample size; compressed sound plays as 16 bits.
    bitsPerSample = p->bits_per_raw_sample > 0     ? p->bits_per_raw_sample
                    : p->bits_per_coded_sample > 0 ? p->bits_per_coded_sample
                                                   : 16;
    return S_OK;
}

HRESULT CMediaInfo::GetFrame(double seconds, int width, int height,
                             std::vector<std::uint8_t>& dib) {
    std::lock_guard lock(mutex_);
    if (!input_ || video_ < 0)
        return E_FAIL;
    // Sizes up to 4096 keep the bitmap below about 48 MiB.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return E_INVALIDARG;
    AVStream* st = input_->streams[video_];
    const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!dec)
        return VFW_E_CODEC_NOT_FOUND;
    // A fresh decoder is opened for each call, so no decoder state carries over between pictures.
    ff::CodecPtr codec(avcodec_alloc_context3(dec));
    if (!codec || avcodec_parameters_to_context(codec.get(), st->codecpar) < 0)
        return E_OUTOFMEMORY;
    codec->thread_count = 1; // one picture: threads would only cost start-up
    if (avcodec_open2(codec.get(), dec, nullptr) < 0)
        return VFW_E_CODEC_NOT_FOUND;

    // The key frame at or before the time, then decode forward as little as
    // needed: the first picture at or after the time (or the last before the
    // end of the file).
    const std::int64_t start = input_->start_time != AV_NOPTS_VALUE ? input_->start_time : 0;
    // The seconds are measured from the container's start time and then rescaled to the stream's
    // time base. For example, 2.5 s with start 0 becomes 2,500,000 µs, which is 225,000 in a
    // 1/90000 time base.
    const std::int64_t target = av_rescale_q(
        static_cast<std::int64_t>(seconds * AV_TIME_BASE) + start, AV_TIME_BASE_Q, st->time_base);
    // A negative target is clamped to 0. The backward flag lands on the key frame at or before the
    // target, so decoding from there reaches it.
    av_seek_frame(input_.get(), video_, std::max<std::int64_t>(target, 0), AVSEEK_FLAG_BACKWARD);
    ff::PacketPtr pkt = ff::MakePacket();
    ff::FramePtr frame = ff::MakeFrame(), best;
    bool done = false;
    int packets = 0;
    // The count covers packets of every stream, so a target far past the key frame gives up after
    // 2000 packets and keeps the latest picture decoded so far.
    while (!done && packets < 2000) {
        const int ret = av_read_frame(input_.get(), pkt.get());
        if (ret < 0) {
            // After the end has been sent, the receive loop below drains the buffered pictures,
            // and the outer loop then stops.
            avcodec_send_packet(codec.get(), nullptr); // the end: take what is buffered
        } else {
            ++packets;
            if (pkt->stream_index != video_) {
                av_packet_unref(pkt.get());
                continue;
            }
            avcodec_send_packet(codec.get(), pkt.get());
            av_packet_unref(pkt.get());
        }
        while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
            // Each decoded picture replaces best, so best ends as either the first picture at or
            // after the target or the last one decoded.
            best.reset(av_frame_clone(frame.get()));
            // A picture without any timestamp cannot be compared, so it is taken at once.
            if (frame->best_effort_timestamp == AV_NOPTS_VALUE ||
                frame->best_effort_timestamp >= target)
                done = true;
            av_frame_unref(frame.get());
            if (done)
                break;
        }
        if (ret < 0)
            break;
    }
    if (!best)
        return VFW_E_INVALID_FILE_FORMAT;

    // Rows are padded to four bytes. For example, width 101 needs 303 bytes, and (303 + 3) & ~3
    // gives 304.
    const int stride = (width * 3 + 3) & ~3;
    // The zero fill from assign also supplies the high bytes of the two-byte planes and bit-count
    // fields, and leaves the other header fields, compression included, at zero.
    dib.assign(40 + static_cast<std::size_t>(stride) * height, 0);
    // Writes v little-endian at the given byte offset.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(0, 40);                                           // header size
    put32(4, static_cast<std::uint32_t>(width));            // width
    put32(8, static_cast<std::uint32_t>(height));           // positive height: bottom row first
    dib[12] = 1;                                            // planes
    dib[14] = 24;                                           // bits per pixel
    put32(20, static_cast<std::uint32_t>(stride * height)); // image size
    // The decoded picture is scaled to exactly the requested size and converted to BGR, the byte
    // order of 24-bit bitmaps; its aspect ratio is not kept.
    ff::SwsPtr sws(sws_getContext(best->width, best->height,
                                  static_cast<AVPixelFormat>(best->format), width, height,
                                  AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws)
        return VFW_E_INVALIDMEDIATYPE;
    // Written upside down straight into the bitmap: start at the last row,
    // step backwards.
    std::uint8_t* dst[1] = {dib.data() + 40 + static_cast<std::size_t>(stride) * (height - 1)};
    const int dstStride[1] = {-stride};
    sws_scale(sws.get(), best->data, best->linesize, 0, best->height, dst, dstStride);
    return S_OK;
}

} // namespace zevlo
