/*
 * Reads pictures and sound from media files through FFmpeg for clips. CVideoReader opens a file,
 * keeps only its best video stream and answers PictureAt(t) with a scaled frame. A single picture
 * is decoded and scaled once in Open and then returned for every time. For video, one decoded
 * frame is kept ahead of the one shown, and it seeks when asked to go backwards or far ahead.
 * CAudioReader resamples its best audio stream to interleaved floats at the clip's rate and
 * channel count through a FIFO. It aligns the first sound with the requested start position, and
 * Read pads anything it cannot supply with silence.
 */
#include "ClipReaders.h"

#include <algorithm>
#include <cstring>

namespace zevlo::edit {

namespace {

// Container formats that hold one picture.
bool IsPictureFormat(const AVInputFormat* f) {
    if (!f || !f->name)
        return false;
    const std::string name = f->name;
    // image2 and the single-picture pipe demuxers, whose names end in "_pipe", count as pictures.
    return name == "image2" || (name.size() > 5 && name.ends_with("_pipe"));
}

// Width and height from a JPEG's frame header, without decoding it.
bool JpegSize(const std::uint8_t* d, int size, int& w, int& h) {
    // Scanning starts after the two-byte start-of-image marker; fill bytes 0xFF are skipped, and
    // any other segment is jumped over by its two-byte length.
    int i = 2;
    // The bound keeps every byte read below, up to d[i + 8], inside the buffer.
    while (i + 9 < size) {
        if (d[i] != 0xFF) {
            ++i;
            continue;
        }
        const int marker = d[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        const int len = (d[i + 2] << 8) | d[i + 3];
        // These are the JPEG start-of-frame markers, C0 to CF without C4, C8 and CC; after the
        // length and the precision byte come height, then width, both big-endian.
        if ((marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xC7) ||
            (marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF)) {
            h = (d[i + 5] << 8) | d[i + 6];
            w = (d[i + 7] << 8) | d[i + 8];
            return w > 0 && h > 0;
        }
        i += 2 + len;
    }
    return false;
}

// Never asks FFmpeg to abort a blocking read.
int InterruptCheck(void*) {
    return 0;
}

bool OpenInput(const std::string& path, ff::InputPtr& in, std::string& why) {
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        why = "kein Speicher";
        return false;
    }
    raw->interrupt_callback.callback = InterruptCheck;
    // On failure avformat_open_input frees the context itself, so raw is not freed here.
    const int ret = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (ret < 0) {
        why = ff::ErrorText(ret);
        return false;
    }
    in.reset(raw);
    return true;
}

// Keeps only the stream the reader decodes and makes its decoder (not yet
// opened: the caller may set it up first).
bool PrepareDecoder(AVFormatContext* in, int stream, const char* noDecoder, const AVCodec*& codec,
                    ff::CodecPtr& dec, std::string& why) {
    for (unsigned i = 0; i < in->nb_streams; ++i)
        if (static_cast<int>(i) != stream)
            in->streams[i]->discard = AVDISCARD_ALL;
    const AVStream* st = in->streams[stream];
    codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        why = noDecoder;
        return false;
    }
    dec.reset(avcodec_alloc_context3(codec));
    if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0) {
        why = "kein Speicher";
        return false;
    }
    // The decoder needs the stream's time base to give frames timestamps in it.
    dec->pkt_timebase = st->time_base;
    return true;
}

} // namespace

// ---------------------------------------------------------------- pictures

int CVideoReader::chooseLowres(const AVCodec* codec, const AVPacket* first) const {
    // A big photo shown small decodes at a fraction of its size: much less
    // work and memory, and still more pixels than the frame shows.
    if (!codec || codec->max_lowres <= 0 || !first || mode_ == StretchMode::Crop)
        return 0;
    // Only JPEG pictures are sized from the header; other codecs decode at full size.
    int w = 0, h = 0;
    if (codec->id != AV_CODEC_ID_MJPEG || !JpegSize(first->data, first->size, w, h))
        return 0;
    int lowres = 0;
    // Each step halves both sides while they still cover the target frame: a 4000×3000 photo for
    // 640×480 stops at lowres 2 (1000×750), because 500 would be narrower than 640.
    while (lowres < codec->max_lowres && (w >> (lowres + 1)) >= fmt_.width &&
           (h >> (lowres + 1)) >= fmt_.height)
        ++lowres;
    return lowres;
}

bool CVideoReader::Open(const std::string& path, std::string& why) {
    if (!OpenInput(path, in_, why))
        return false;
    // Stream probing is skipped for pictures, so only video is probed.
    still_ = IsPictureFormat(in_->iformat);
    // Pictures carry everything the decoder needs in their one packet;
    // probing would decode it a second time.
    if (!still_) {
        const int ret = avformat_find_stream_info(in_.get(), nullptr);
        if (ret < 0) {
            why = ff::ErrorText(ret);
            return false;
        }
    }
    stream_ = av_find_best_stream(in_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream_ < 0) {
        why = "kein Bild in der Datei";
        return false;
    }
    const AVCodec* codec = nullptr;
    if (!PrepareDecoder(in_.get(), stream_, "kein Decoder für das Bild", codec, dec_, why))
        return false;
    if (still_) {
        firstPacket_ = ff::MakePacket();
        if (!firstPacket_ || av_read_frame(in_.get(), firstPacket_.get()) < 0) {
            why = "die Bilddatei ist leer";
            return false;
        }
        // lowres must be set before avcodec_open2, which is why the decoder is opened only after
        // this.
        dec_->lowres = chooseLowres(codec, firstPacket_.get());
    } else {
        // Zero lets FFmpeg choose the number of decoding threads.
        dec_->thread_count = 0;
        const AVStream* st = in_->streams[stream_];
        if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
            frameStep_ = av_rescale(10000000, st->avg_frame_rate.den, st->avg_frame_rate.num);
    }
    const int ret = avcodec_open2(dec_.get(), codec, nullptr);
    if (ret < 0) {
        why = ff::ErrorText(ret);
        return false;
    }
    if (still_) {
        // Decoded and scaled once, here, so that a damaged picture is known
        // at once; the decoded original goes, the scaled picture stays.
        ff::FramePtr f;
        if (decode(f))
            picture_ = scaler_.Scale(f.get(), fmt_, mode_);
        dec_.reset();
        in_.reset();
        if (!picture_) {
            why = "das Bild lässt sich nicht lesen";
            return false;
        }
    }
    return true;
}

REFERENCE_TIME CVideoReader::timeOf(const AVFrame* f) {
    const AVStream* st = in_->streams[stream_];
    std::int64_t ts = f->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
        ts = f->pts;
    REFERENCE_TIME t;
    if (ts == AV_NOPTS_VALUE) {
        // Without any timestamp a frame follows the previous one by one frame step, and the first
        // such frame is at 0.
        t = lastTime_ == INT64_MIN ? 0 : lastTime_ + frameStep_;
    } else {
        if (st->start_time != AV_NOPTS_VALUE)
            ts -= st->start_time;
        t = ToMediaTime(ts, st->time_base);
    }
    lastTime_ = t;
    return t;
}

bool CVideoReader::decode(ff::FramePtr& out) {
    out = ff::MakeFrame();
    if (!out)
        return false;
    for (;;) {
        const int got = avcodec_receive_frame(dec_.get(), out.get());
        if (got == 0)
            return true;
        // EAGAIN means the decoder wants input; once the flush was sent, it means nothing more
        // will come.
        if (got != AVERROR(EAGAIN) || draining_)
            return false; // drained, or the decoder gave up
        // The packet read in Open goes in first; for a picture, the flush follows at once so its
        // frame comes out without more input.
        if (firstPacket_) {
            const int sent = avcodec_send_packet(dec_.get(), firstPacket_.get());
            firstPacket_.reset();
            if (sent < 0 && sent != AVERROR(EAGAIN))
                continue;
            if (still_) {
                avcodec_send_packet(dec_.get(), nullptr);
                draining_ = true;
            }
            continue;
        }
        ff::PacketPtr pkt = ff::MakePacket();
        if (!pkt)
            return false;
        int errors = 0;
        int ret;
        while ((ret = av_read_frame(in_.get(), pkt.get())) >= 0 && pkt->stream_index != stream_)
            av_packet_unref(pkt.get());
        // Up to 50 read errors in a row are tried past; at end of file, or after that, the decoder
        // is flushed and the remaining frames are drained.
        while (ret < 0 && ret != AVERROR_EOF && ++errors < 50) {
            // A damaged spot: the demultiplexer picks up again after it.
            while ((ret = av_read_frame(in_.get(), pkt.get())) >= 0 && pkt->stream_index != stream_)
                av_packet_unref(pkt.get());
        }
        if (ret < 0) {
            avcodec_send_packet(dec_.get(), nullptr);
            draining_ = true;
            continue;
        }
        // A damaged packet is skipped; the decoder goes on with the next.
        avcodec_send_packet(dec_.get(), pkt.get());
    }
}

bool CVideoReader::seek(REFERENCE_TIME t) {
    const AVStream* st = in_->streams[stream_];
    // Negative times seek to the start; the backward flag lands on a key frame at or before the
    // target, and if that fails the stream's start is tried.
    std::int64_t ts = FromMediaTime(std::max<REFERENCE_TIME>(0, t), st->time_base);
    if (st->start_time != AV_NOPTS_VALUE)
        ts += st->start_time;
    if (av_seek_frame(in_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(in_.get(), stream_, st->start_time != AV_NOPTS_VALUE ? st->start_time : 0,
                      AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // After a seek the decoder's buffered frames and all reader state belong to the old position
    // and are dropped.
    avcodec_flush_buffers(dec_.get());
    draining_ = false;
    ended_ = false;
    next_.reset();
    nextTime_ = INT64_MIN;
    lastTime_ = INT64_MIN;
    return true;
}

std::shared_ptr<AVFrame> CVideoReader::PictureAt(REFERENCE_TIME t) {
    if (still_)
        return picture_;
    if (!dec_)
        return nullptr;
    // Still showing the current picture.
    if (picture_ && t >= pictureTime_ && (next_ ? t < nextTime_ : ended_))
        return picture_;
    // Backwards, or far ahead of what is decoded: go there directly.
    const REFERENCE_TIME known = next_ ? nextTime_ : pictureTime_;
    // Seeks for backward requests and for times more than two seconds past the last decoded frame,
    // or more than one second when nothing is decoded yet; closer targets are reached by decoding
    // forward.
    if ((picture_ && t < pictureTime_) ||
        (known == INT64_MIN ? t > 10000000 : t > known + 20000000)) {
        if (seek(t))
            picture_.reset();
    }
    ff::FramePtr chosen;
    REFERENCE_TIME chosenTime = INT64_MIN;
    // Frames are decoded until one lies past t; the last one at or before t is kept, and the one
    // past t stays in next_ for the next call.
    for (;;) {
        if (!next_) {
            if (ended_ || !decode(next_)) {
                next_.reset();
                ended_ = true;
                break;
            }
            nextTime_ = timeOf(next_.get());
        }
        // The first picture also stands for times before it.
        if (nextTime_ <= t || (!chosen && !picture_)) {
            chosen = std::move(next_);
            chosenTime = nextTime_;
            // A first frame later than t is used at once, since nothing earlier exists.
            if (chosenTime > t)
                break;
            continue;
        }
        break;
    }
    if (chosen) {
        // Only the picture that shows is scaled, once.
        auto scaled = scaler_.Scale(chosen.get(), fmt_, mode_);
        // If scaling fails, the previous picture is returned unchanged.
        if (scaled) {
            picture_ = std::move(scaled);
            pictureTime_ = chosenTime;
        }
    }
    return picture_;
}

// ---------------------------------------------------------------- sound

bool CAudioReader::Open(const std::string& path, REFERENCE_TIME from, std::string& why) {
    from_ = std::max<REFERENCE_TIME>(0, from);
    // Interleaved floats at the clip's channel count; 4096 frames is only the starting room, as
    // writes grow the FIFO.
    fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLT, fmt_.channels, 4096));
    if (!fifo_) {
        why = "kein Speicher";
        return false;
    }
    if (!OpenInput(path, in_, why))
        return false;
    if (IsPictureFormat(in_->iformat)) { // a picture has no sound
        // With no sound to read, the reader ends at once, and Read then returns only silence.
        ended_ = true;
        return true;
    }
    int ret = avformat_find_stream_info(in_.get(), nullptr);
    if (ret < 0) {
        why = ff::ErrorText(ret);
        return false;
    }
    stream_ = av_find_best_stream(in_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream_ < 0) {
        ended_ = true;
        return true;
    }
    const AVCodec* codec = nullptr;
    if (!PrepareDecoder(in_.get(), stream_, "kein Decoder für den Ton", codec, dec_, why))
        return false;
    if ((ret = avcodec_open2(dec_.get(), codec, nullptr)) < 0) {
        why = ff::ErrorText(ret);
        return false;
    }
    if (from_ > 0) {
        const AVStream* st = in_->streams[stream_];
        std::int64_t ts = FromMediaTime(from_, st->time_base);
        if (st->start_time != AV_NOPTS_VALUE)
            ts += st->start_time;
        // The seek lands at or before the position; the exact start is then set by samples dropped
        // or silence added in push.
        av_seek_frame(in_.get(), stream_, ts, AVSEEK_FLAG_BACKWARD);
    }
    return true;
}

bool CAudioReader::push(const AVFrame* frame) {
    // The resampler is built from the first decoded frame, since only then are its format, rate
    // and layout known.
    if (!swr_) {
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, fmt_.channels);
        AVChannelLayout inLayout;
        if (frame->ch_layout.nb_channels > 0)
            av_channel_layout_copy(&inLayout, &frame->ch_layout);
        else
            av_channel_layout_default(&inLayout, dec_->ch_layout.nb_channels);
        // An unordered layout is replaced by the default one for the same channel count so that
        // the resampler can map it.
        if (inLayout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout, inLayout.nb_channels);
        SwrContext* raw = nullptr;
        const int ret = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLT, fmt_.sampleRate,
                                            &inLayout, static_cast<AVSampleFormat>(frame->format),
                                            frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        swr_.reset(raw);
        if (ret < 0 || swr_init(swr_.get()) < 0) {
            swr_.reset();
            return false;
        }
        // Where the first sound begins against where the clip wants it: the
        // samples before the position are dropped, a gap is silence.
        REFERENCE_TIME first = 0;
        const AVStream* st = in_->streams[stream_];
        std::int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = frame->pts;
        if (ts != AV_NOPTS_VALUE) {
            if (st->start_time != AV_NOPTS_VALUE)
                ts -= st->start_time;
            first = ToMediaTime(ts, st->time_base);
        }
        // Frames to drop at the output rate: with from at 1 s, first sound at 0.5 s and 48000 Hz,
        // skip_ is 24000; first sound at 1.2 s gives -9600, written as 9600 frames of silence.
        skip_ = av_rescale(from_ - first, fmt_.sampleRate, 10000000);
        if (skip_ < 0) {
            std::vector<float> silence(static_cast<std::size_t>(-skip_) * fmt_.channels, 0.0f);
            void* planes[1] = {silence.data()};
            av_audio_fifo_write(fifo_.get(), planes, static_cast<int>(-skip_));
            skip_ = 0;
        }
    }
    // A null frame drains the resampler; the room is an upper bound on what swr_convert can return
    // now.
    const int room = swr_get_out_samples(swr_.get(), frame ? frame->nb_samples : 0);
    if (room <= 0)
        return true;
    std::vector<float> buf(static_cast<std::size_t>(room) * fmt_.channels);
    std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(buf.data())};
    const int n =
        swr_convert(swr_.get(), outPlanes, room,
                    frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr,
                    frame ? frame->nb_samples : 0);
    if (n <= 0)
        return n == 0;
    int at = 0;
    if (skip_ > 0) {
        // Dropped samples are counted down across frames until skip_ reaches zero.
        at = static_cast<int>(std::min<std::int64_t>(skip_, n));
        skip_ -= at;
    }
    if (n > at) {
        void* planes[1] = {buf.data() + static_cast<std::size_t>(at) * fmt_.channels};
        av_audio_fifo_write(fifo_.get(), planes, n - at);
    }
    return true;
}

bool CAudioReader::fill(int frames) {
    ff::FramePtr frame = ff::MakeFrame();
    ff::PacketPtr pkt = ff::MakePacket();
    if (!frame || !pkt)
        return false;
    int errors = 0;
    // Decodes until the FIFO holds the requested frames or the stream has ended.
    while (!ended_ && av_audio_fifo_size(fifo_.get()) < frames) {
        const int got = avcodec_receive_frame(dec_.get(), frame.get());
        if (got == 0) {
            if (!push(frame.get())) {
                ended_ = true;
                break;
            }
            av_frame_unref(frame.get());
            continue;
        }
        if (got == AVERROR_EOF) {
            if (swr_)
                push(nullptr); // what the resampler still holds
            ended_ = true;
            break;
        }
        const int ret = av_read_frame(in_.get(), pkt.get());
        // End of file, or more than 50 read errors, sends the flush; the decoder then returns its
        // remaining frames and finally AVERROR_EOF, which ends the loop.
        if (ret == AVERROR_EOF || (ret < 0 && ++errors > 50)) {
            avcodec_send_packet(dec_.get(), nullptr);
            continue;
        }
        if (ret < 0)
            continue;
        // Packets of other streams are released unread.
        if (pkt->stream_index == stream_)
            avcodec_send_packet(dec_.get(), pkt.get());
        av_packet_unref(pkt.get());
    }
    return true;
}

void CAudioReader::Read(float* out, int frames) {
    if (!ended_ && dec_)
        fill(frames);
    int got = 0;
    if (fifo_) {
        void* planes[1] = {out};
        got = std::max(0, av_audio_fifo_read(fifo_.get(), planes, frames));
    }
    // Whatever the FIFO cannot supply is filled with zeros, so out always receives exactly frames
    // × channels floats.
    if (got < frames)
        std::memset(out + static_cast<std::size_t>(got) * fmt_.channels, 0,
                    static_cast<std::size_t>(frames - got) * fmt_.channels * sizeof(float));
}

} // namespace zevlo::edit
