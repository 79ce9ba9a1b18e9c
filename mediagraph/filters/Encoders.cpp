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
        reportError(ff::ErrorText(ret));
        codec_.reset();
        return VFW_E_CODEC_NOT_FOUND;
    }
    publish(codec_.get());
    return S_OK;
}

void CEncoderBase::publish(const AVCodecContext* c) {
    ff::ParamsPtr par(avcodec_parameters_alloc());
    if (par && avcodec_parameters_from_context(par.get(), c) < 0)
        par.reset();
    std::lock_guard lock(paramsMutex_);
    // Without parameters the multiplexer refuses the stream instead of
    // writing an empty one.
    params_ = std::shared_ptr<const AVCodecParameters>(par.release(), ff::ParamsFree{});
    timeBase_ = c->time_base;
    frameRate_ = c->framerate;
}

HRESULT CEncoderBase::deliverPacket(AVPacket* packet, AVRational timeBase) {
    ff::PacketPtr pkt = ff::MakePacket();
    av_packet_move_ref(pkt.get(), packet);
    auto s = std::make_shared<MediaSample>();
    s->start = ToMediaTime(pkt->pts, timeBase);
    s->stop = pkt->duration > 0 ? s->start + ToMediaTime(pkt->duration, timeBase) : -1;
    s->syncPoint = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
    s->packet = std::shared_ptr<AVPacket>(pkt.release(), ff::PacketFree{});
    return pin(1)->deliver(s);
}

HRESULT CEncoderBase::flush() {
    return codec_ ? encode(nullptr) : S_OK;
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
    AVCodecContext* c = codec_.get();
    return EncodeFrame(c, frame, [&](AVPacket* pkt) { return deliverPacket(pkt, c->time_base); });
}

// Samples and the end of the stream arrive under the input pin's streaming
// lock, which stopping takes before onStop: the codec needs no lock of its
// own there, and none is held while packets go downstream.
HRESULT CEncoderBase::onEndOfStream(CPin*) {
    const HRESULT hr = flush();
    if (FAILED(hr))
        return hr;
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
    if (!codec_)
        return E_OUTOFMEMORY;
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
            // Sony PSP: the handheld's decoder takes Main profile (CABAC, no
            // 8x8 transform) up to level 3.0; B-frame pyramids and weighted
            // P-prediction are left out as it does not take them, and a
            // short reference list keeps its picture buffer small.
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
    if (codecId_ == AV_CODEC_ID_H264 && preset == 10) {
        // Level 3.0 is a promise only with its rate limits kept: at most
        // 10 Mbit/s into a 10 Mbit buffer (Main profile), whatever the
        // rate control.
        constexpr std::int64_t kLevel30MaxBits = 10'000'000;
        c->rc_max_rate =
            c->rc_max_rate > 0 ? std::min(c->rc_max_rate, kLevel30MaxBits) : kLevel30MaxBits;
        c->rc_buffer_size =
            c->rc_buffer_size > 0
                ? static_cast<int>(std::min<std::int64_t>(c->rc_buffer_size, kLevel30MaxBits))
                : static_cast<int>(kLevel30MaxBits);
    }
    const HRESULT hr = openCodec(codec, &opts);
    av_dict_free(&opts);
    converter_.reset();
    lastPts_ = INT64_MIN;
    return hr;
}

HRESULT CVideoEncoder::onReceive(CPin*, const SamplePtr& sample) {
    const AVFrame* in = sample->frame.get();
    if (!in)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (!codec_)
        return VFW_E_WRONG_STATE;
    AVCodecContext* c = codec_.get();
    // The one conversion of this picture, when no resizer did it.
    ff::FramePtr frame = converter_.convert(in, c->width, c->height, c->pix_fmt);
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
    std::lock_guard lock(mutex_);
    // The encoder keeps the source rate when AAC has it, else the nearest
    // rate it has. Mono stays mono; anything with more channels becomes
    // stereo, which is what portable players and most files of this kind carry.
    const int rate =
        NearestRate(in.audio.sampleRate, {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                          16000, 12000, 11025, 8000, 7350});
    const int channels = in.audio.channels == 1 ? 1 : 2;
    const auto index = std::clamp<std::int64_t>(settingOr(KEY_Bitrate, 18), 0, 27);
    // The AAC encoder holds at most 6144 bits per channel and frame.
    const std::int64_t most = 6144LL * rate / 1024 * channels;
    const std::int64_t bits = std::min<std::int64_t>(kAacBitrates[index] * 1000LL, most);
    const HRESULT hr =
        encoding_.open(avcodec_find_encoder(AV_CODEC_ID_AAC), rate, channels, bits, true);
    if (SUCCEEDED(hr))
        publish(encoding_.context());
    return hr;
}

void CAACEncoder::onStop() {
    CEncoderBase::onStop();
    std::lock_guard lock(mutex_);
    encoding_.close();
}

HRESULT CAACEncoder::onReceive(CPin*, const SamplePtr& sample) {
    if (!sample->frame)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (!encoding_.context())
        return VFW_E_WRONG_STATE;
    return encoding_.push(sample->frame.get(), sample->start, [this](AVPacket* p) {
        return deliverPacket(p, encoding_.context()->time_base);
    });
}

HRESULT CAACEncoder::flush() {
    if (!encoding_.context())
        return S_OK;
    return encoding_.finish(
        [this](AVPacket* p) { return deliverPacket(p, encoding_.context()->time_base); });
}

} // namespace zevlo
