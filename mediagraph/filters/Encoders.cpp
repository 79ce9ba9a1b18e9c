#include "Encoders.h"

#include "FilterIds.h"

#include <algorithm>

namespace zevlo {

// ---------------------------------------------------------------- CEncoderBase

CEncoderBase::CEncoderBase(const Guid& clsid, std::string name, AVMediaType kind)
    : CBaseFilter(clsid, std::move(name)), kind_(kind) {
    addPin(PinDirection::Input, "In");
    addPin(PinDirection::Output, "Out", true);
}

std::vector<MediaType> CEncoderBase::outputTypes(const CPin*) const {
    auto in = pin(0);
    if (!in->isConnected())
        return {};
    // A compressed type; its codec parameters arrive with the running encoder.
    MediaType mt = in->mediaType();
    mt.subtype = outputSubtype_;
    mt.formattype = kind_ == AVMEDIA_TYPE_VIDEO ? FORMAT_VideoInfo : FORMAT_WaveFormatEx;
    mt.video.pixelFormat = -1;
    mt.audio.sampleFormat = -1;
    return {mt};
}

std::shared_ptr<IMediaSeeking> CEncoderBase::seekingFor(const CPin*) const {
    auto up = pin(0)->connectedTo();
    return up ? query<IMediaSeeking>(up) : nullptr;
}

HRESULT CEncoderBase::streamParameters(std::shared_ptr<const AVCodecParameters>& par,
                                       AVRational& timeBase, AVRational& frameRate) const {
    std::lock_guard lock(paramsMutex_);
    if (!params_)
        return E_FAIL;
    par = params_;
    timeBase = timeBase_;
    frameRate = frameRate_;
    return S_OK;
}

HRESULT CEncoderBase::openCodec(const AVCodec* codec, AVDictionary** options) {
    const int ret = avcodec_open2(codec_.get(), codec, options);
    if (ret < 0) {
        codec_.reset();
        return VFW_E_CODEC_NOT_FOUND;
    }
    AVCodecParameters* par = avcodec_parameters_alloc();
    avcodec_parameters_from_context(par, codec_.get());
    std::lock_guard lock(paramsMutex_);
    params_ = std::shared_ptr<const AVCodecParameters>(par, [](const AVCodecParameters* p) {
        auto* q = const_cast<AVCodecParameters*>(p);
        avcodec_parameters_free(&q);
    });
    timeBase_ = codec_->time_base;
    frameRate_ = codec_->framerate;
    return S_OK;
}

void CEncoderBase::onStop() {
    {
        std::lock_guard lock(mutex_);
        codec_.reset();
    }
    std::lock_guard lock(paramsMutex_);
    params_.reset();
}

HRESULT CEncoderBase::encode(const AVFrame* frame) {
    int ret = avcodec_send_frame(codec_.get(), frame);
    if (ret < 0 && ret != AVERROR_EOF)
        return E_FAIL;
    for (;;) {
        ff::PacketPtr pkt = ff::MakePacket();
        ret = avcodec_receive_packet(codec_.get(), pkt.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return S_OK;
        if (ret < 0)
            return E_FAIL;
        auto s = std::make_shared<MediaSample>();
        s->start = ToMediaTime(pkt->pts, codec_->time_base);
        s->stop = pkt->duration > 0 ? s->start + ToMediaTime(pkt->duration, codec_->time_base) : -1;
        s->syncPoint = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        s->packet = std::shared_ptr<AVPacket>(pkt.release(), ff::PacketFree{});
        const HRESULT hr = pin(1)->deliver(s);
        if (FAILED(hr))
            return hr;
    }
}

HRESULT CEncoderBase::onEndOfStream(CPin*) {
    {
        std::lock_guard lock(mutex_);
        if (codec_) {
            HRESULT hr = flushInput();
            if (SUCCEEDED(hr))
                hr = encode(nullptr);
            if (FAILED(hr))
                return hr;
        }
    }
    return pin(1)->deliverEndOfStream();
}

// ---------------------------------------------------------------- CVideoEncoder

CVideoEncoder::CVideoEncoder(const Guid& clsid, std::string name, AVCodecID codec)
    : CEncoderBase(clsid, std::move(name), AVMEDIA_TYPE_VIDEO), codecId_(codec) {
    outputSubtype_ = SubtypeForCodec(codec, 0);
}

bool CVideoEncoder::knowsKey(const Guid& key) const {
    return key == KEY_EncoderPreset || key == KEY_RateControl || key == KEY_Bitrate ||
           key ==
               (codecId_ == AV_CODEC_ID_H264 ? KEY_AVCContainerHeaders : KEY_MPEG4ContainerHeaders);
}

HRESULT CVideoEncoder::checkInputType(const CPin* pin, const MediaType& mt) const {
    if (pin->direction() != PinDirection::Input)
        return S_OK;
    return mt.isVideo() && mt.isRaw() && mt.video.width > 0 && mt.video.height > 0
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CVideoEncoder::onStart() {
    const MediaType in = pin(0)->mediaType();
    const AVCodec* codec = codecId_ == AV_CODEC_ID_H264 ? avcodec_find_encoder_by_name("libx264")
                                                        : avcodec_find_encoder(codecId_);
    if (!codec)
        return VFW_E_CODEC_NOT_FOUND;
    std::lock_guard lock(mutex_);
    codec_.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = codec_.get();
    c->width = (in.video.width + 1) & ~1;
    c->height = (in.video.height + 1) & ~1;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->sample_aspect_ratio = in.video.aspect.num > 0 ? in.video.aspect : AVRational{1, 1};
    AVRational rate = in.video.frameRate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = in.video.avgTimePerFrame > 0
                   ? av_d2q(10000000.0 / static_cast<double>(in.video.avgTimePerFrame), 100000)
                   : AVRational{25, 1};
    c->framerate = rate;
    c->time_base = av_inv_q(rate);
    if (codecId_ == AV_CODEC_ID_MPEG4 && c->time_base.den > 65535)
        c->time_base = AVRational{1, 30}; // MPEG-4 Part 2 limits the time scale
    c->thread_count = 0;
    c->gop_size =
        std::clamp(static_cast<int>(av_q2d(rate) * 10), 12, 300); // a key frame every 10 s at most

    const std::int64_t preset = settingOr(KEY_EncoderPreset, 0);
    const std::int64_t bitrate = settingOr(KEY_Bitrate, 0);
    const bool constantQuality = settingOr(KEY_RateControl, 0) == 1;
    const Guid headersKey =
        codecId_ == AV_CODEC_ID_H264 ? KEY_AVCContainerHeaders : KEY_MPEG4ContainerHeaders;
    if (settingOr(headersKey, 1) == 1)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* opts = nullptr;
    if (codecId_ == AV_CODEC_ID_H264) {
        av_dict_set(&opts, "preset", "medium", 0);
        if (preset == 10) {
            // Sony PSP: Main profile, level 3.0, no B-pyramid, no weighted P.
            av_dict_set(&opts, "profile", "main", 0);
            av_dict_set(&opts, "level", "3.0", 0);
            av_dict_set(&opts, "x264-params", "b-pyramid=none:weightp=0:ref=2", 0);
        } else {
            av_dict_set(&opts, "profile", "high", 0);
        }
        if (constantQuality || bitrate <= 0)
            av_dict_set(&opts, "crf", "21", 0);
    } else {
        c->max_b_frames = preset == 10 ? 0 : 2;
        c->mb_decision = FF_MB_DECISION_RD;
        c->flags |= AV_CODEC_FLAG_4MV;
        if (constantQuality || bitrate <= 0) {
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = FF_QP2LAMBDA * 4;
        }
    }
    if (!constantQuality && bitrate > 0) {
        // An average bitrate held over the stream; the buffer lets it vary
        // within a few seconds.
        c->bit_rate = bitrate;
        c->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(bitrate * 2, INT32_MAX));
        c->rc_max_rate = bitrate * 2;
    }
    const HRESULT hr = openCodec(codec, &opts);
    av_dict_free(&opts);
    sws_.reset();
    swsW_ = swsH_ = swsFmt_ = -1;
    lastPts_ = INT64_MIN;
    return hr;
}

HRESULT CVideoEncoder::onReceive(CPin*, const SamplePtr& sample) {
    const AVFrame* in = sample->frame.get();
    if (!in)
        return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard lock(mutex_);
    if (!codec_)
        return VFW_E_WRONG_STATE;
    AVCodecContext* c = codec_.get();
    ff::FramePtr frame;
    if (in->width == c->width && in->height == c->height && in->format == c->pix_fmt) {
        frame.reset(av_frame_clone(in)); // a new reference, no copy of pixels
    } else {
        // The one conversion of this picture, when no resizer did it.
        if (!sws_ || in->width != swsW_ || in->height != swsH_ || in->format != swsFmt_) {
            sws_.reset(sws_getContext(in->width, in->height, static_cast<AVPixelFormat>(in->format),
                                      c->width, c->height, c->pix_fmt, SWS_BICUBIC, nullptr,
                                      nullptr, nullptr));
            swsW_ = in->width;
            swsH_ = in->height;
            swsFmt_ = in->format;
        }
        if (!sws_)
            return VFW_E_INVALIDMEDIATYPE;
        frame = ff::MakeFrame();
        frame->format = c->pix_fmt;
        frame->width = c->width;
        frame->height = c->height;
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return E_OUTOFMEMORY;
        sws_scale(sws_.get(), in->data, in->linesize, 0, in->height, frame->data, frame->linesize);
    }
    if (!frame)
        return E_OUTOFMEMORY;
    std::int64_t pts =
        sample->start >= 0 ? FromMediaTime(sample->start, c->time_base) : lastPts_ + 1;
    if (pts <= lastPts_)
        pts = lastPts_ + 1; // encoders need strictly rising times
    lastPts_ = pts;
    frame->pts = pts;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    return encode(frame.get());
}

// ---------------------------------------------------------------- CAACEncoder

CAACEncoder::CAACEncoder() : CEncoderBase(CLSID_AACEncoder, "AAC Encoder", AVMEDIA_TYPE_AUDIO) {
    outputSubtype_ = MEDIASUBTYPE_RAW_AAC1;
}

bool CAACEncoder::knowsKey(const Guid& key) const {
    return key == KEY_Bitrate;
}

HRESULT CAACEncoder::checkInputType(const CPin* pin, const MediaType& mt) const {
    if (pin->direction() != PinDirection::Input)
        return S_OK;
    return mt.isAudio() && mt.isRaw() && mt.audio.sampleRate > 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAACEncoder::onStart() {
    const MediaType in = pin(0)->mediaType();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return VFW_E_CODEC_NOT_FOUND;
    std::lock_guard lock(mutex_);
    codec_.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = codec_.get();
    // The encoder keeps the source rate when AAC has it, else the nearest
    // rate it has.
    static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000,  7350};
    int rate = rates[0];
    for (int r : rates)
        if (std::abs(r - in.audio.sampleRate) < std::abs(rate - in.audio.sampleRate))
            rate = r;
    c->sample_rate = rate;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // Mono stays mono; anything with more channels becomes stereo, which is
    // what portable players and most files of this kind carry.
    av_channel_layout_default(&c->ch_layout, in.audio.channels == 1 ? 1 : 2);
    const auto index = std::clamp<std::int64_t>(settingOr(KEY_Bitrate, 18), 0, 27);
    c->bit_rate = static_cast<std::int64_t>(kAacBitrates[index]) * 1000;
    // The AAC encoder holds at most 6144 bits per channel and frame.
    const std::int64_t most = 6144LL * c->sample_rate / 1024 * c->ch_layout.nb_channels;
    c->bit_rate = std::min(c->bit_rate, most);
    c->time_base = AVRational{1, c->sample_rate};
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const HRESULT hr = openCodec(codec, nullptr);
    if (FAILED(hr))
        return hr;
    fifo_.reset(av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, 4096));
    swr_.reset();
    inRate_ = 0;
    inFmt_ = -1;
    av_channel_layout_uninit(&inLayout_);
    samplesOut_ = 0;
    startSamples_ = -1;
    return fifo_ ? S_OK : E_OUTOFMEMORY;
}

HRESULT CAACEncoder::pushSamples(const AVFrame* in) {
    AVCodecContext* c = codec_.get();
    const int capacity = static_cast<int>(swr_get_out_samples(swr_.get(), in ? in->nb_samples : 0));
    if (capacity <= 0)
        return S_OK;
    ff::FramePtr tmp = ff::MakeFrame();
    tmp->format = c->sample_fmt;
    tmp->sample_rate = c->sample_rate;
    tmp->nb_samples = capacity;
    av_channel_layout_copy(&tmp->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(tmp.get(), 0) < 0)
        return E_OUTOFMEMORY;
    const int got = swr_convert(swr_.get(), tmp->data, capacity,
                                in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                in ? in->nb_samples : 0);
    if (got < 0)
        return E_FAIL;
    if (got > 0 && av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(tmp->data), got) < got)
        return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT CAACEncoder::encodeFifo(bool all) {
    AVCodecContext* c = codec_.get();
    const int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
    while (av_audio_fifo_size(fifo_.get()) >= frameSize ||
           (all && av_audio_fifo_size(fifo_.get()) > 0)) {
        const int n = std::min(frameSize, av_audio_fifo_size(fifo_.get()));
        ff::FramePtr frame = ff::MakeFrame();
        frame->format = c->sample_fmt;
        frame->sample_rate = c->sample_rate;
        frame->nb_samples = n;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return E_OUTOFMEMORY;
        av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), n);
        frame->pts = std::max<std::int64_t>(0, startSamples_) + samplesOut_;
        samplesOut_ += n;
        const HRESULT hr = encode(frame.get());
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CAACEncoder::onReceive(CPin*, const SamplePtr& sample) {
    const AVFrame* in = sample->frame.get();
    if (!in)
        return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard lock(mutex_);
    if (!codec_)
        return VFW_E_WRONG_STATE;
    if (!swr_ || in->sample_rate != inRate_ || in->format != inFmt_ ||
        av_channel_layout_compare(&in->ch_layout, &inLayout_) != 0) {
        if (swr_) {
            const HRESULT hr = pushSamples(nullptr);
            if (FAILED(hr))
                return hr;
        }
        av_channel_layout_uninit(&inLayout_);
        av_channel_layout_copy(&inLayout_, &in->ch_layout);
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &codec_->ch_layout, codec_->sample_fmt, codec_->sample_rate,
                                &inLayout_, static_cast<AVSampleFormat>(in->format),
                                in->sample_rate, 0, nullptr) < 0 ||
            swr_init(raw) < 0) {
            swr_free(&raw);
            return VFW_E_INVALIDMEDIATYPE;
        }
        swr_.reset(raw);
        inRate_ = in->sample_rate;
        inFmt_ = in->format;
    }
    if (startSamples_ < 0)
        startSamples_ =
            sample->start > 0 ? av_rescale(sample->start, codec_->sample_rate, 10000000) : 0;
    HRESULT hr = pushSamples(in);
    if (SUCCEEDED(hr))
        hr = encodeFifo(false);
    return hr;
}

HRESULT CAACEncoder::flushInput() {
    if (!swr_)
        return S_OK;
    HRESULT hr = pushSamples(nullptr);
    if (SUCCEEDED(hr))
        hr = encodeFifo(true);
    return hr;
}

} // namespace zevlo
