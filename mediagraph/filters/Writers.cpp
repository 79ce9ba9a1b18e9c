/*
 * Three sink filters that run in the order onStart, onReceive, onEndOfStream, onStop, each
 * guarding its state with its own mutex_. The MP4 multiplexer takes compressed packets on up to
 * two inputs and has FFmpeg write an MP4 through a custom I/O context. Each chunk FFmpeg writes
 * leaves the output pin as a sample tagged with its byte offset, so a later seek back to patch the
 * header becomes a sample at an earlier position. The file writer accepts such byte-stream samples
 * and writes each one at its bytePosition. The raw stream writer appends packet bytes, picture
 * pixels or audio samples one after another to an optional file.
 */
#include "Writers.h"

#include "Encoders.h"
#include "FilterIds.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zevlo {

namespace {
// Only video or audio can count as compressed. Attached codec parameters settle it; otherwise any
// non-null subtype other than I420, PCM or IEEE float counts. For example, I420 video without
// codec parameters is refused.
bool isCompressed(const MediaType& mt) {
    if (!mt.isVideo() && !mt.isAudio())
        return false;
    if (mt.codec)
        return true;
    return mt.subtype != MEDIASUBTYPE_I420 && mt.subtype != MEDIASUBTYPE_PCM &&
           mt.subtype != MEDIASUBTYPE_IEEE_FLOAT && !mt.subtype.isNull();
}
} // namespace

// ---------------------------------------------------------------- CMP4Multiplexer

CMP4Multiplexer::CMP4Multiplexer() : CBaseFilter(CLSID_MP4Multiplexer, "MP4 Multiplexer") {
    // Pin indices matter: 0 and 1 are the inputs and 2 is the output, which onStart, writeBytes
    // and onEndOfStream address as pin(2).
    addPin(PinDirection::Input, "Input 0");
    addPin(PinDirection::Input, "Input 1");
    addPin(PinDirection::Output, "Output");
}

CMP4Multiplexer::~CMP4Multiplexer() {
    // Releases the FFmpeg contexts even when the graph never stopped the filter.
    onStop();
}

bool CMP4Multiplexer::knowsKey(const Guid& key) const {
    return key == KEY_MuxFragmentMs || key == KEY_MuxFlavour;
}

HRESULT CMP4Multiplexer::checkInputType(const CPin* pin, const MediaType& mt) const {
    // The same check also serves the output pin, which accepts only stream types.
    if (pin->direction() == PinDirection::Output)
        return mt.isStream() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    return isCompressed(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

std::vector<MediaType> CMP4Multiplexer::outputTypes(const CPin*) const {
    return {MediaType::byteStream()};
}

HRESULT CMP4Multiplexer::onStart() {
    std::lock_guard lock(mutex_);
    inputs_.clear();
    // inputs_ is rebuilt on every start from the inputs connected now. Each entry starts with no
    // output stream (-1), a 1/1 time base and not ended.
    for (std::size_t i = 0; i < 2; ++i)
        if (pin(i)->isConnected())
            inputs_.push_back({pin(i), -1, {1, 1}, false});
    if (inputs_.empty() || !pin(2)->isConnected())
        return VFW_E_NOT_CONNECTED;
    // Flavour 0 means plain MP4, 1 means ipod and 2 means psp. For example, flavour 2 with two
    // video inputs and no audio falls back to "mp4".
    const std::int64_t flavour = settingOr(KEY_MuxFlavour, 0);
    int videos = 0, audios = 0;
    for (const auto& in : inputs_) {
        const MediaType mt = in.pin->mediaType();
        videos += mt.isVideo();
        audios += mt.isAudio();
    }
    // The PSP flavour is defined for one picture and one sound stream; a
    // file with only one of them is written as plain MP4, which it plays too.
    const bool psp = flavour == 2 && videos == 1 && audios == 1;
    const char* format = psp ? "psp" : flavour == 1 ? "ipod" : "mp4";
    AVFormatContext* raw = nullptr;
    const int ret = avformat_alloc_output_context2(&raw, nullptr, format, nullptr);
    if (ret < 0 || !raw) {
        reportError(ff::ErrorText(ret));
        return E_FAIL;
    }
    out_.reset(raw);
    // FFmpeg takes over this 64 KiB buffer once avio_alloc_context succeeds. It is freed here only
    // when that allocation fails.
    constexpr int kBuffer = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
    if (!buffer)
        return E_OUTOFMEMORY;
    io_.reset(avio_alloc_context(buffer, kBuffer, 1, this, nullptr, &CMP4Multiplexer::writeBytes,
                                 &CMP4Multiplexer::seekBytes));
    if (!io_) {
        av_free(buffer);
        return E_OUTOFMEMORY;
    }
    // Declared seekable so the muxer can go back and rewrite earlier bytes; seekBytes only moves
    // position_, and the next write carries the new offset.
    io_->seekable = AVIO_SEEKABLE_NORMAL;
    out_->pb = io_.get();
    // Tells libavformat that pb is caller-owned, so freeing out_ leaves io_ to its own reset.
    out_->flags |= AVFMT_FLAG_CUSTOM_IO;
    position_ = size_ = 0;
    headerWritten_ = finished_ = false;
    ioError_ = S_OK;
    return S_OK;
}

void CMP4Multiplexer::onStop() {
    std::lock_guard lock(mutex_);
    // out_ goes first because its pb points into io_.
    out_.reset();
    io_.reset();
}

// Every flush from FFmpeg becomes one packet sample at position_. Trace: write 100 bytes at 0,
// giving position 100 and size 100; then seek to 20 and write 8, giving a sample at 20, position
// 28, and size still 100.
int CMP4Multiplexer::writeBytes(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<CMP4Multiplexer*>(opaque);
    ff::PacketPtr pkt = ff::MakePacket();
    if (av_new_packet(pkt.get(), size) < 0)
        return AVERROR(ENOMEM);
    std::memcpy(pkt->data, buf, static_cast<std::size_t>(size));
    auto sample = MakePacketSample(std::move(pkt));
    sample->bytePosition = self->position_;
    const HRESULT hr = self->pin(2)->deliver(sample);
    // The pin's failure code is kept in ioError_ so the FFmpeg call that triggered this write
    // returns it instead of a generic E_FAIL.
    if (FAILED(hr)) {
        self->ioError_ = hr;
        return AVERROR(EIO);
    }
    self->position_ += size;
    self->size_ = std::max(self->size_, self->position_);
    return size;
}

int64_t CMP4Multiplexer::seekBytes(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<CMP4Multiplexer*>(opaque);
    // AVSEEK_FORCE is masked off. AVSEEK_SIZE reports size_ without moving, and an unknown whence
    // is rejected.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return self->size_;
    case SEEK_SET:
        self->position_ = offset;
        break;
    case SEEK_CUR:
        self->position_ += offset;
        break;
    case SEEK_END:
        self->position_ = self->size_ + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    return self->position_;
}

HRESULT CMP4Multiplexer::writeHeader() {
    // Runs once, at the first sample or the end of stream. Parameters come first from an upstream
    // filter offering IEncodedStream and otherwise from the media type's codec. With neither, the
    // header fails and nothing is written.
    for (Input& in : inputs_) {
        std::shared_ptr<const AVCodecParameters> par;
        AVRational tb{1, 1}, rate{0, 1};
        auto up = in.pin->connectedTo();
        auto encoder = up ? query<IEncodedStream>(up->owner()) : nullptr;
        const MediaType mt = in.pin->mediaType();
        if (encoder && SUCCEEDED(encoder->streamParameters(par, tb, rate))) {
        } else if (mt.codec) {
            par = mt.codec;
            tb = mt.streamTimeBase;
            rate = mt.video.frameRate;
        } else {
            return VFW_E_NOT_CONNECTED;
        }
        AVStream* st = avformat_new_stream(out_.get(), nullptr);
        if (!st || !par || avcodec_parameters_copy(st->codecpar, par.get()) < 0)
            return E_OUTOFMEMORY;
        // A zero tag lets the MP4 muxer choose the container's own tag for the codec.
        st->codecpar->codec_tag = 0;
        st->time_base = tb;
        if (rate.num > 0) {
            st->avg_frame_rate = rate;
            st->r_frame_rate = rate;
        }
        in.stream = st->index;
        in.timeBase = tb;
    }
    AVDictionary* opts = nullptr;
    const std::int64_t fragmentMs = settingOr(KEY_MuxFragmentMs, 0);
    // With a fragment length, the file starts with an empty moov and is cut at key frames.
    // frag_duration is in microseconds, so 500 ms becomes 500000.
    if (fragmentMs > 0) {
        av_dict_set(&opts, "movflags", "frag_keyframe+empty_moov", 0);
        av_dict_set_int(&opts, "frag_duration", fragmentMs * 1000, 0);
    }
    const int ret = avformat_write_header(out_.get(), &opts);
    av_dict_free(&opts);
    // An error caused by delivery downstream was already remembered in ioError_ and is returned as
    // is. Only FFmpeg's own errors are reported as text.
    if (ret < 0) {
        if (SUCCEEDED(ioError_))
            reportError(ff::ErrorText(ret));
        return FAILED(ioError_) ? ioError_ : E_FAIL;
    }
    headerWritten_ = true;
    return S_OK;
}

HRESULT CMP4Multiplexer::onReceive(CPin* pin, const SamplePtr& sample) {
    // Only packet samples are accepted; decoded frames are refused before the lock is taken.
    if (!sample->packet)
        return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard lock(mutex_);
    if (!out_ || finished_)
        return VFW_E_WRONG_STATE;
    if (!headerWritten_) {
        const HRESULT hr = writeHeader();
        if (FAILED(hr))
            return hr;
    }
    // A pin that was not connected at start has no entry, so its samples are refused.
    Input* in = nullptr;
    for (auto& i : inputs_)
        if (i.pin == pin)
            in = &i;
    if (!in)
        return VFW_E_NOT_CONNECTED;
    ff::PacketPtr pkt = ff::MakePacket();
    if (av_packet_ref(pkt.get(), sample->packet.get()) < 0)
        return E_OUTOFMEMORY;
    // Rescales from the upstream time base to the stream's, which avformat_write_header may have
    // changed from the one set above.
    av_packet_rescale_ts(pkt.get(), in->timeBase, out_->streams[in->stream]->time_base);
    pkt->stream_index = in->stream;
    const int ret = av_interleaved_write_frame(out_.get(), pkt.get());
    if (ret < 0) {
        if (SUCCEEDED(ioError_))
            reportError(ff::ErrorText(ret));
        return FAILED(ioError_) ? ioError_ : E_FAIL;
    }
    return S_OK;
}

HRESULT CMP4Multiplexer::onEndOfStream(CPin* pin) {
    std::unique_lock lock(mutex_);
    if (!out_ || finished_)
        return VFW_E_WRONG_STATE;
    // Each end of stream marks its pin. The trailer waits until every input has ended, and a
    // repeated end of stream on one pin changes nothing.
    bool all = true;
    for (auto& i : inputs_) {
        if (i.pin == pin)
            i.ended = true;
        all = all && i.ended;
    }
    if (!all)
        return S_OK;
    if (!headerWritten_) {
        const HRESULT hr = writeHeader();
        if (FAILED(hr))
            return hr;
    }
    const int ret = av_write_trailer(out_.get());
    if (ret < 0) {
        if (SUCCEEDED(ioError_))
            reportError(ff::ErrorText(ret));
        return FAILED(ioError_) ? ioError_ : E_FAIL;
    }
    // The flush pushes the last buffered bytes through writeBytes, whose failures show only in
    // ioError_.
    avio_flush(io_.get());
    if (FAILED(ioError_))
        return ioError_;
    finished_ = true;
    // The lock is released before the end of stream goes downstream, so that call does not run
    // under mutex_.
    lock.unlock();
    return this->pin(2)->deliverEndOfStream();
}

// ---------------------------------------------------------------- CFileWriter

CFileWriter::CFileWriter() : CBaseFilter(CLSID_FileWriter, "File Writer") {
    addPin(PinDirection::Input, "in");
}

CFileWriter::~CFileWriter() {
    onStop();
}

HRESULT CFileWriter::checkInputType(const CPin*, const MediaType& mt) const {
    return mt.isStream() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CFileWriter::onStart() {
    const std::string path = fileName();
    std::lock_guard lock(mutex_);
    // Unlike the raw stream writer, an empty name is an error here.
    if (path.empty())
        return E_INVALIDARG;
    // A symbolic link at the name is never followed.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd_ < 0 ? HResultFromErrno(errno) : S_OK;
}

void CFileWriter::onStop() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

HRESULT CFileWriter::onReceive(CPin*, const SamplePtr& sample) {
    if (!sample->packet)
        return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard lock(mutex_);
    if (fd_ < 0)
        return VFW_E_WRONG_STATE;
    const auto* data = sample->packet->data;
    std::size_t left = static_cast<std::size_t>(sample->packet->size);
    // A negative bytePosition means append: the write lands at the file's current end.
    off_t at = sample->bytePosition >= 0 ? static_cast<off_t>(sample->bytePosition)
                                         : ::lseek(fd_, 0, SEEK_END);
    // pwrite may write less than asked, so this loops, and it retries after a signal interruption
    // (EINTR). Zero bytes written is reported as ENOSPC.
    while (left > 0) {
        const ssize_t n = ::pwrite(fd_, data, left, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return HResultFromErrno(n < 0 ? errno : ENOSPC); // a full disk, for one
        data += n;
        left -= static_cast<std::size_t>(n);
        at += n;
    }
    return S_OK;
}

HRESULT CFileWriter::onEndOfStream(CPin*) {
    {
        std::lock_guard lock(mutex_);
        if (fd_ >= 0) {
            // EINVAL from fdatasync means the descriptor cannot be synced and is not treated as
            // failure. The descriptor is closed and cleared either way.
            const bool ok = ::fdatasync(fd_) == 0 || errno == EINVAL;
            const int closed = ::close(fd_);
            fd_ = -1;
            if (!ok || closed != 0)
                return HResultFromErrno(errno);
        }
    }
    // Completion is signalled only after the file is closed and the lock released.
    notifyComplete();
    return S_OK;
}

// ---------------------------------------------------------------- CRawStreamWriter

CRawStreamWriter::CRawStreamWriter() : CBaseFilter(CLSID_RawStreamWriter, "Raw Stream Writer") {
    addPin(PinDirection::Input, "In");
}

CRawStreamWriter::~CRawStreamWriter() {
    onStop();
}

// checkInputType matches incoming types against this pair.
HRESULT CRawStreamWriter::SetAcceptedType(Guid majortype, Guid subtype) {
    std::lock_guard lock(mutex_);
    major_ = majortype;
    sub_ = subtype;
    return S_OK;
}

HRESULT CRawStreamWriter::SetFileName(const std::string& path, const MediaType*) {
    return fileName_.set(path, true);
}

HRESULT CRawStreamWriter::checkInputType(const CPin*, const MediaType& mt) const {
    std::lock_guard lock(mutex_);
    return mt.matches(major_, sub_) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CRawStreamWriter::onStart() {
    const std::string path = fileName();
    std::lock_guard lock(mutex_);
    // Without a name, start still succeeds and no file is opened; onReceive then drops every
    // sample.
    if (path.empty())
        return S_OK;
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return HResultFromErrno(errno);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        // errno is saved before close, which could overwrite it.
        const int err = errno;
        ::close(fd);
        return HResultFromErrno(err);
    }
    return S_OK;
}

void CRawStreamWriter::onStop() {
    std::lock_guard lock(mutex_);
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

HRESULT CRawStreamWriter::onReceive(CPin*, const SamplePtr& sample) {
    std::lock_guard lock(mutex_);
    if (!file_)
        return S_OK; // no file name: the data is not wanted
    bool ok = true;
    if (sample->packet) {
        ok = std::fwrite(sample->packet->data, 1, static_cast<std::size_t>(sample->packet->size),
                         file_) == static_cast<std::size_t>(sample->packet->size);
    } else if (const AVFrame* f = sample->frame.get()) {
        // A positive width marks a picture. It is packed into one buffer with alignment 1, so rows
        // carry no padding.
        if (f->width > 0) {
            const int size = av_image_get_buffer_size(static_cast<AVPixelFormat>(f->format),
                                                      f->width, f->height, 1);
            std::vector<uint8_t> buf(static_cast<std::size_t>(std::max(size, 0)));
            ok = size > 0 &&
                 av_image_copy_to_buffer(buf.data(), size, f->data, f->linesize,
                                         static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                         1) >= 0 &&
                 std::fwrite(buf.data(), 1, buf.size(), file_) == buf.size();
        } else {
            const auto fmt = static_cast<AVSampleFormat>(f->format);
            // Planar audio writes one plane per channel and interleaved audio one plane holding
            // all channels. Example: 1024 stereo 16-bit samples interleaved give one plane of 1024
            // × 2 × 2 = 4096 bytes; planar float gives two planes of 4096.
            const int planes = av_sample_fmt_is_planar(fmt) ? f->ch_layout.nb_channels : 1;
            const int perPlane = f->nb_samples * av_get_bytes_per_sample(fmt) *
                                 (planes == 1 ? f->ch_layout.nb_channels : 1);
            for (int p = 0; p < planes && ok; ++p)
                ok = std::fwrite(f->extended_data[p], 1, static_cast<std::size_t>(perPlane),
                                 file_) == static_cast<std::size_t>(perPlane);
        }
    }
    // When errno holds nothing, EIO stands in as the error.
    return ok ? S_OK : HResultFromErrno(errno ? errno : EIO);
}

HRESULT CRawStreamWriter::onEndOfStream(CPin*) {
    {
        std::lock_guard lock(mutex_);
        if (file_) {
            // fclose also flushes what stdio still buffers, so a late write failure is caught
            // here.
            const bool ok = std::fclose(file_) == 0;
            file_ = nullptr;
            if (!ok)
                return HResultFromErrno(errno);
        }
    }
    notifyComplete();
    return S_OK;
}

} // namespace zevlo
