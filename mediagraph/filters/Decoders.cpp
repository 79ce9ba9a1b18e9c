/*
 * Wraps an FFmpeg decoder as a filter with one compressed input pin and one raw output pin.
 * Connecting the input fixes the output type from the codec parameters; onStart opens the codec
 * through OpenStreamDecoder and resets the counters; each received packet is sent to the codec,
 * and drain() hands every finished frame downstream stamped in media time. The end of the stream
 * drains what the codec still holds, while the end of a flush discards it. OpenStreamDecoder and
 * DecoderFrameDuration are also used by the DVD video decoder.
 */
#include "Decoders.h"

#include "FilterIds.h"

#include <algorithm>

namespace zevlo {

CFFmpegDecoder::CFFmpegDecoder(const Guid& clsid, std::string name, AVMediaType kind,
                               std::set<AVCodecID> codecs)
    : CBaseFilter(clsid, std::move(name)), kind_(kind), codecs_(std::move(codecs)) {
    addPin(PinDirection::Input, "In");
    addPin(PinDirection::Output, "Out", true);
}

bool CFFmpegDecoder::knowsKey(const Guid& key) const {
    return key == KEY_DecoderTimingMode || key == KEY_DecoderFrameRate;
}

HRESULT CFFmpegDecoder::checkInputType(const CPin* pin, const MediaType& mt) const {
    if (pin->direction() != PinDirection::Input || !mt.codec)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (mt.codec->codec_type != kind_)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // An empty codec set accepts every codec of the decoder's kind; in all cases FFmpeg must have
    // a decoder for the codec id.
    if (!codecs_.empty() && !codecs_.contains(mt.codec->codec_id))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return avcodec_find_decoder(mt.codec->codec_id) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CFFmpegDecoder::onConnected(CPin* pin) {
    if (pin->direction() != PinDirection::Input)
        return S_OK;
    // The output type is fixed at connection time from the codec parameters; a format left unknown
    // (negative) falls back to planar 4:2:0 for video and planar float for audio.
    const MediaType in = pin->mediaType();
    const AVCodecParameters* par = in.codec.get();
    if (kind_ == AVMEDIA_TYPE_VIDEO) {
        const auto fmt =
            par->format >= 0 ? static_cast<AVPixelFormat>(par->format) : AV_PIX_FMT_YUV420P;
        outputType_ = MediaType::rawVideo(par->width, par->height, fmt, in.video.frameRate);
        outputType_.video.aspect = par->sample_aspect_ratio;
    } else {
        const auto fmt =
            par->format >= 0 ? static_cast<AVSampleFormat>(par->format) : AV_SAMPLE_FMT_FLTP;
        outputType_ = MediaType::rawAudio(par->sample_rate, par->ch_layout.nb_channels, fmt);
    }
    return S_OK;
}

std::vector<MediaType> CFFmpegDecoder::outputTypes(const CPin*) const {
    if (!pin(0)->isConnected())
        return {};
    return {outputType_};
}

HRESULT OpenStreamDecoder(const MediaType& in, ff::CodecPtr& codec, std::string& why) {
    // The codec is cleared first and again on every failure, so on any error the caller holds no
    // context; why is set only when avcodec_open2 rejects the codec.
    codec.reset();
    if (!in.codec)
        return VFW_E_NOT_CONNECTED;
    const AVCodec* dec = avcodec_find_decoder(in.codec->codec_id);
    if (!dec)
        return VFW_E_CODEC_NOT_FOUND;
    codec.reset(avcodec_alloc_context3(dec));
    if (!codec || avcodec_parameters_to_context(codec.get(), in.codec.get()) < 0) {
        codec.reset();
        return E_OUTOFMEMORY;
    }
    codec->pkt_timebase = in.streamTimeBase;
    codec->thread_count = 0; // as many as the machine has
    if (const int ret = avcodec_open2(codec.get(), dec, nullptr); ret < 0) {
        why = ff::ErrorText(ret);
        codec.reset();
        return VFW_E_CODEC_NOT_FOUND;
    }
    return S_OK;
}

REFERENCE_TIME DecoderFrameDuration(const CFilterSettings& settings, const MediaType& in) {
    // Timing mode 2 with a frame rate of 25 gives 10000000 / 25 + 0.5, truncated to 400000; a rate
    // of 0 or below falls through to the input's avgTimePerFrame.
    if (settings.setting(KEY_DecoderTimingMode).value_or(Variant{}).asInt() == 2) {
        const double fps = settings.setting(KEY_DecoderFrameRate).value_or(Variant{}).asDouble();
        if (fps > 0)
            return static_cast<REFERENCE_TIME>(10000000.0 / fps + 0.5);
    }
    return in.video.avgTimePerFrame > 0 ? in.video.avgTimePerFrame : 0;
}

HRESULT CFFmpegDecoder::onStart() {
    const MediaType in = pin(0)->mediaType();
    std::lock_guard lock(mutex_);
    std::string why;
    if (const HRESULT hr = OpenStreamDecoder(in, codec_, why); FAILED(hr)) {
        if (!why.empty())
            reportError(why);
        return hr;
    }
    streamTimeBase_ = in.streamTimeBase;
    frameDuration_ = DecoderFrameDuration(*this, in);
    // Counters and the running time start over on every start, so the damage ratio in onReceive is
    // per run.
    nextTime_ = 0;
    packets_ = badPackets_ = 0;
    return S_OK;
}

void CFFmpegDecoder::onStop() {
    std::lock_guard lock(mutex_);
    codec_.reset();
}

HRESULT CFFmpegDecoder::drain() {
    for (;;) {
        ff::FramePtr frame = ff::MakeFrame();
        // Pulls frames until the codec wants more input or has finished; each frame is delivered
        // before the next is pulled, and a downstream failure stops the loop and is returned.
        const int ret = avcodec_receive_frame(codec_.get(), frame.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return S_OK;
        if (ret < 0)
            return S_OK; // a broken frame: skip it
        REFERENCE_TIME t = ToMediaTime(frame->best_effort_timestamp, streamTimeBase_);
        // Containers that time their packets in decoding order only (AVI)
        // give a reordered picture the time of the packet that let it out:
        // as many pictures late as the decoder holds back.
        if (kind_ == AVMEDIA_TYPE_VIDEO && t >= 0 && frame->pts == AV_NOPTS_VALUE &&
            codec_->has_b_frames > 0 && frameDuration_ > 0)
            t = std::max<REFERENCE_TIME>(0, t - codec_->has_b_frames * frameDuration_);
        if (t < 0)
            t = nextTime_; // no time stamp: right after the previous one
        // Audio length comes from the sample count (1024 samples at 48000 Hz is 213333); video
        // uses the packet's duration or, without one, the configured frame duration, which may be
        // 0.
        REFERENCE_TIME length = 0;
        if (kind_ == AVMEDIA_TYPE_AUDIO && frame->sample_rate > 0)
            length = av_rescale(frame->nb_samples, 10000000, frame->sample_rate);
        else
            length = frame->pkt_duration > 0 ? ToMediaTime(frame->pkt_duration, streamTimeBase_)
                                             : frameDuration_;
        // nextTime_ is where a following frame without a time stamp is placed.
        nextTime_ = t + length;
        frame->pts = t; // frames travel in media time
        auto sample = MakeFrameSample(std::move(frame));
        sample->start = t;
        sample->stop = t + length;
        const HRESULT hr = pin(1)->deliver(sample);
        if (FAILED(hr))
            return hr;
    }
}

// Samples arrive under the input pin's streaming lock, which stopping and
// the end of a flush take too: the codec needs no lock of its own here, and
// none is held while the pictures go downstream.
HRESULT CFFmpegDecoder::onReceive(CPin*, const SamplePtr& sample) {
    if (!codec_ || !sample->packet)
        return VFW_E_WRONG_STATE;
    ++packets_;
    int ret = avcodec_send_packet(codec_.get(), sample->packet.get());
    // A full codec takes the packet only after its finished frames are drained; the packet is then
    // sent once more.
    if (ret == AVERROR(EAGAIN)) {
        const HRESULT hr = drain();
        if (FAILED(hr))
            return hr;
        ret = avcodec_send_packet(codec_.get(), sample->packet.get());
    }
    // Skipped packets become fatal only once more than 25 have failed and they exceed half of all
    // packets: 26 bad out of 50 fails, 26 out of 60 does not.
    if (ret < 0 && ret != AVERROR_EOF) {
        // Damaged data is skipped; a stream that is mostly damaged is an error.
        if (++badPackets_ > 25 && badPackets_ * 2 > packets_)
            return VFW_E_INVALID_FILE_FORMAT;
        return S_OK;
    }
    return drain();
}

HRESULT CFFmpegDecoder::onEndOfStream(CPin*) {
    if (codec_) {
        // A null packet puts the codec into draining mode, so drain() releases the frames it held
        // back, such as reordered pictures.
        avcodec_send_packet(codec_.get(), nullptr);
        const HRESULT hr = drain();
        if (FAILED(hr))
            return hr;
    }
    return pin(1)->deliverEndOfStream();
}

HRESULT CFFmpegDecoder::onEndFlush(CPin* p) {
    // What the codec still holds belongs to the old position.
    if (codec_)
        avcodec_flush_buffers(codec_.get());
    // The next frame without a time starts from 0 again.
    nextTime_ = 0;
    return CBaseFilter::onEndFlush(p);
}

} // namespace zevlo
