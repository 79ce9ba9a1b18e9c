/*
 * Feeds sound through a converter, a sample FIFO and an FFmpeg encoder, and writes encoded packets
 * into a container file through a file descriptor of its own. push converts each frame to the
 * encoder's rate, layout and format, queues the samples in fifo_ and cuts them into encoder-sized
 * frames whose pts count samples from the first start time; finish drains converter, FIFO and
 * encoder in that order. CFileMuxer wraps an FFmpeg output context whose I/O calls writeBytes and
 * seekBytes on fd_; its calls go create, addStream, writeHeader, write, then finish or abandon.
 */
#include "AudioEncoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zevlo {

// Ties keep the earlier entry, since only a strictly smaller distance replaces best: 46050 with
// {44100, 48000} is 1950 from each, and 44100 stays.
int NearestRate(int wanted, std::initializer_list<int> rates) {
    int best = *rates.begin();
    for (int r : rates)
        if (std::abs(r - wanted) < std::abs(best - wanted))
            best = r;
    return best;
}

HRESULT EncodeFrame(AVCodecContext* c, const AVFrame* frame, const PacketSink& sink) {
    int ret = avcodec_send_frame(c, frame);
    // AVERROR_EOF means the encoder is already draining; the loop still collects any packets left
    // instead of failing.
    if (ret < 0 && ret != AVERROR_EOF)
        return E_FAIL;
    for (;;) {
        ff::PacketPtr pkt = ff::MakePacket();
        if (!pkt)
            return E_OUTOFMEMORY;
        ret = avcodec_receive_packet(c, pkt.get());
        // EAGAIN means the encoder wants more input, EOF that a drain is complete; both end this
        // call with success.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return S_OK;
        if (ret < 0)
            return E_FAIL;
        const HRESULT hr = sink(pkt.get());
        // A failure from sink stops the loop and is returned unchanged.
        if (FAILED(hr))
            return hr;
    }
}

CAudioEncoding::~CAudioEncoding() {
    close();
}

void CAudioEncoding::close() {
    codec_.reset();
    converter_.reset();
    fifo_.reset();
}

HRESULT CAudioEncoding::open(const AVCodec* codec, int sampleRate, int channels,
                             std::int64_t bitRate, bool globalHeader,
                             const std::function<void(AVCodecContext*)>& tweak) {
    close();
    if (!codec)
        return VFW_E_CODEC_NOT_FOUND;
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_)
        return E_OUTOFMEMORY;
    AVCodecContext* c = codec_.get();
    c->sample_rate = sampleRate;
    // The first format the codec lists is taken; a codec that lists none gets signed 16-bit.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = bitRate;
    // A time base of one sample makes every pts a sample count, which encodeFrames and the
    // trimming in finish rely on.
    c->time_base = AVRational{1, sampleRate};
    if (globalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // tweak runs after the defaults and before opening, so it may override any of them; the
    // converter and FIFO below follow what the context holds after opening.
    if (tweak)
        tweak(c);
    if (avcodec_open2(c, codec, nullptr) < 0) {
        codec_.reset();
        return VFW_E_CODEC_NOT_FOUND;
    }
    // The encoder's layout came from av_channel_layout_default, so converted frames are asked for
    // that same standard layout.
    converter_.setOutput(c->sample_rate, c->ch_layout.nb_channels, c->sample_fmt, true);
    // 4096 is only the starting capacity; av_audio_fifo_write grows the FIFO as needed.
    fifo_.reset(av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, 4096));
    samplesOut_ = 0;
    // -1 marks that no start time has been taken yet; the first push sets it.
    startSamples_ = -1;
    return fifo_ ? S_OK : E_OUTOFMEMORY;
}

HRESULT CAudioEncoding::toFifo(ff::FramePtr frame) {
    const int n = frame->nb_samples;
    // A short write means the FIFO could not grow, reported as out of memory.
    return av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(frame->data), n) < n
               ? E_OUTOFMEMORY
               : S_OK;
}

HRESULT CAudioEncoding::encodeFrames(bool all, const PacketSink& sink) {
    AVCodecContext* c = codec_.get();
    const bool variable = (c->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
    // Encoders with a fixed frame_size get exactly that many samples per frame; variable-size
    // encoders, or those reporting 0, get chunks of 1152.
    const int frameSize = c->frame_size > 0 && !variable ? c->frame_size : 1152;
    // Without all, only whole frames leave the FIFO and a remainder waits for more input; with
    // all, the remainder goes out too.
    while (av_audio_fifo_size(fifo_.get()) >= frameSize ||
           (all && av_audio_fifo_size(fifo_.get()) > 0)) {
        int n = std::min(frameSize, av_audio_fifo_size(fifo_.get()));
        ff::FramePtr frame = ff::MakeFrame();
        frame->format = c->sample_fmt;
        frame->sample_rate = c->sample_rate;
        // A short last frame is padded with silence where the encoder needs
        // whole frames.
        const bool smallLastOk = variable ||
                                 (c->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) ||
                                 c->frame_size == 0;
        frame->nb_samples = smallLastOk ? n : frameSize;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return E_OUTOFMEMORY;
        // E.g. frameSize 1024 with 300 samples left: an encoder needing whole frames gets 1024
        // samples whose last 724 are silence, while others get a 300-sample frame.
        if (!smallLastOk && n < frameSize)
            av_samples_set_silence(frame->data, n, frameSize - n, c->ch_layout.nb_channels,
                                   c->sample_fmt);
        av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), n);
        // pts is the first start in samples plus all samples sent so far, padding included: start
        // 0.5 s at 48000 Hz gives 24000, then 25024 and 26048 with 1024-sample frames.
        frame->pts = std::max<std::int64_t>(0, startSamples_) + samplesOut_;
        samplesOut_ += frame->nb_samples;
        const HRESULT hr = EncodeFrame(c, frame.get(), sink);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CAudioEncoding::push(const AVFrame* in, REFERENCE_TIME start, const PacketSink& sink) {
    if (!codec_ || !in)
        return VFW_E_WRONG_STATE;
    if (startSamples_ < 0)
        startSamples_ = start > 0 ? av_rescale(start, codec_->sample_rate, 10000000) : 0;
    // Converted pieces go to the FIFO rather than straight to the encoder, since their sizes need
    // not match the encoder's frame size.
    HRESULT hr = converter_.convert(in, [this](ff::FramePtr f) { return toFifo(std::move(f)); });
    if (SUCCEEDED(hr))
        hr = encodeFrames(false, sink);
    return hr;
}

HRESULT CAudioEncoding::finish(const PacketSink& sink) {
    if (!codec_)
        return S_OK;
    // The converter is drained first so its last samples reach the FIFO before the final cut into
    // frames.
    HRESULT hr = converter_.flush([this](ff::FramePtr f) { return toFifo(std::move(f)); });
    if (FAILED(hr))
        return hr;
    AVCodecContext* c = codec_.get();
    // An encoder that lags its input by whole frames without holding them
    // back itself (WMA: every packet decodes to the frame before it) gives
    // the last sound only with one frame more. That frame is silence, and
    // the packets are cut off where the sound ends.
    const int lag = (c->codec->capabilities & AV_CODEC_CAP_DELAY) ? 0 : c->initial_padding;
    // With no lag, emptying the FIFO and draining the encoder give all the sound.
    if (lag <= 0) {
        hr = encodeFrames(true, sink);
        if (SUCCEEDED(hr))
            hr = EncodeFrame(c, nullptr, sink);
        return hr;
    }
    // The sample position just past the real sound, taken before any silence is queued: e.g. start
    // 0, 88064 samples encoded and 436 queued give 88500.
    const std::int64_t end =
        std::max<std::int64_t>(0, startSamples_) + samplesOut_ + av_audio_fifo_size(fifo_.get());
    const PacketSink trimmed = [&](AVPacket* p) -> HRESULT {
        if (p->pts != AV_NOPTS_VALUE) {
            if (p->pts >= end)
                return S_OK;
            // A packet straddling end is shortened, e.g. pts 88064 with duration 1024 and end
            // 88500 keeps 436; one starting at or past end is dropped and counted as success.
            p->duration = std::min<std::int64_t>(p->duration, end - p->pts);
        }
        return sink(p);
    };
    // The real sound goes out first, so the silence below is queued only after the FIFO is empty
    // and fills frames of its own.
    hr = encodeFrames(true, trimmed);
    if (FAILED(hr))
        return hr;
    ff::FramePtr silence = ff::MakeFrame();
    if (!silence)
        return E_OUTOFMEMORY;
    silence->format = c->sample_fmt;
    silence->sample_rate = c->sample_rate;
    // lag samples of silence are the extra input that makes the encoder give out its last real
    // frame.
    silence->nb_samples = lag;
    av_channel_layout_copy(&silence->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(silence.get(), 0) < 0)
        return E_OUTOFMEMORY;
    av_samples_set_silence(silence->data, 0, lag, c->ch_layout.nb_channels, c->sample_fmt);
    hr = toFifo(std::move(silence));
    if (SUCCEEDED(hr))
        hr = encodeFrames(true, trimmed);
    if (SUCCEEDED(hr))
        hr = EncodeFrame(c, nullptr, trimmed);
    return hr;
}

// ---------------------------------------------------------------- CFileMuxer

CFileMuxer::~CFileMuxer() {
    abandon();
}

HRESULT CFileMuxer::create(const char* format, const std::string& path) {
    abandon();
    AVFormatContext* raw = nullptr;
    // With a null format FFmpeg picks the container from the path's extension.
    if (avformat_alloc_output_context2(&raw, nullptr, format, path.c_str()) < 0 || !raw)
        return E_FAIL;
    ff::OutputPtr ctx(raw);
    // Opened by us rather than by FFmpeg: a symbolic link at the name is
    // never followed, so nothing is written outside the folder asked for.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0)
        return HResultFromErrno(errno);
    constexpr int kBuffer = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
    // Write flag 1 makes the I/O writable, and this as opaque lets the static callbacks reach fd_
    // and ioErrno_; no read callback is given.
    AVIOContext* io = buffer ? avio_alloc_context(buffer, kBuffer, 1, this, nullptr,
                                                  &CFileMuxer::writeBytes, &CFileMuxer::seekBytes)
                             : nullptr;
    if (!io) {
        av_free(buffer);
        closeFile();
        return E_OUTOFMEMORY;
    }
    io_.reset(io);
    ioErrno_ = 0;
    ctx_ = std::move(ctx);
    ctx_->pb = io_.get();
    ctx_->flags |= AVFMT_FLAG_CUSTOM_IO;
    return S_OK;
}

int CFileMuxer::writeBytes(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<CFileMuxer*>(opaque);
    int done = 0;
    // write may take fewer bytes than asked, so the loop goes on until all size bytes are written,
    // retrying when a signal interrupts.
    while (done < size) {
        const ssize_t n = ::write(self->fd_, buf + done, static_cast<std::size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes without an error is recorded as ENOSPC; the errno is kept so
            // finish can report the cause.
            self->ioErrno_ = n < 0 ? errno : ENOSPC;
            return AVERROR(self->ioErrno_);
        }
        done += static_cast<int>(n);
    }
    return size;
}

int64_t CFileMuxer::seekBytes(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<CFileMuxer*>(opaque);
    // AVSEEK_SIZE asks only for the file size, taken from fstat without moving the offset.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(self->fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is masked off so lseek sees a plain SEEK_SET, SEEK_CUR or SEEK_END.
    const off_t at = ::lseek(self->fd_, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

void CFileMuxer::closeFile() {
    // pb is cleared before io_ goes, so the context never keeps a pointer to a released I/O
    // context.
    if (ctx_)
        ctx_->pb = nullptr;
    io_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

int CFileMuxer::addStream(const AVCodecContext* enc) {
    AVStream* st = avformat_new_stream(ctx_.get(), nullptr);
    if (!st || avcodec_parameters_from_context(st->codecpar, enc) < 0)
        return -1;
    st->time_base = enc->time_base;
    if (enc->codec_type == AVMEDIA_TYPE_VIDEO && enc->framerate.num > 0) {
        st->avg_frame_rate = enc->framerate;
        st->r_frame_rate = enc->framerate;
    }
    return st->index;
}

HRESULT CFileMuxer::writeHeader(AVDictionary** options) {
    if (!ctx_ || avformat_write_header(ctx_.get(), options) < 0)
        return E_FAIL;
    headerWritten_ = true;
    return S_OK;
}

HRESULT CFileMuxer::write(AVPacket* pkt, int stream, AVRational encoderTimeBase) {
    // Packets come in the encoder's time base; the stream's base is read here because
    // avformat_write_header may have replaced the one addStream set.
    av_packet_rescale_ts(pkt, encoderTimeBase, ctx_->streams[stream]->time_base);
    pkt->stream_index = stream;
    const int ret = av_interleaved_write_frame(ctx_.get(), pkt);
    // An FFmpeg error carrying an errno becomes that errno's HRESULT; others become EIO.
    return ret < 0 ? HResultFromErrno(AVUNERROR(ret) > 0 ? AVUNERROR(ret) : EIO) : S_OK;
}

HRESULT CFileMuxer::finish() {
    if (!ctx_)
        return S_OK;
    HRESULT hr = S_OK;
    // The trailer is written only when a header was.
    if (headerWritten_ && av_write_trailer(ctx_.get()) < 0)
        hr = E_FAIL;
    if (io_) {
        // Flushing pushes buffered bytes through writeBytes, so a failed write shows before the
        // file is synced.
        avio_flush(io_.get());
        if (io_->error < 0 && SUCCEEDED(hr))
            hr = E_FAIL;
    }
    if (ioErrno_ != 0)
        hr = HResultFromErrno(ioErrno_); // a full disk, for one
    // fdatasync makes the data durable before success is reported; EINVAL, for a descriptor that
    // cannot be synced, does not count as failure.
    if (fd_ >= 0 && SUCCEEDED(hr) && ::fdatasync(fd_) != 0 && errno != EINVAL)
        hr = HResultFromErrno(errno);
    // fd_ is cleared before close so closeFile does not close the descriptor a second time.
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0 && SUCCEEDED(hr))
        hr = HResultFromErrno(errno);
    closeFile();
    ctx_.reset();
    headerWritten_ = false;
    return hr;
}

void CFileMuxer::abandon() {
    // No trailer and no sync: the file stays as far as it was written.
    closeFile();
    ctx_.reset();
    headerWritten_ = false;
}

} // namespace zevlo
