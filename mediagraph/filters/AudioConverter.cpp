/*
 * Converts decoded audio frames with libswresample to the rate, channel count and sample format
 * set by setOutput, keeping one resampling context per input shape. convert compares each frame's
 * rate, format and layout with those the current context was built for; on any change it first
 * drains the old context into the sink by running it with no input, then builds a new one in
 * setup. run sizes an output frame from swr_get_out_samples, converts into it and hands on only
 * non-empty results. reset and setOutput drop the context, so the next frame sets up afresh.
 */
#include "AudioConverter.h"

namespace zevlo {

namespace {
// Mixing needs to know which channel is which: channels without names (PCM
// from WAV) are taken in the usual order for their count.
void NamedLayout(AVChannelLayout& out, const AVChannelLayout& layout) {
    // An unspecified order carries only a count; the default layout for it gives named channels,
    // e.g. 2 channels become stereo, so the resampler can map channels when mixing.
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&out, layout.nb_channels);
    else
        av_channel_layout_copy(&out, &layout);
}
} // namespace

CAudioConverter::~CAudioConverter() {
    reset();
}

void CAudioConverter::setOutput(int rate, int channels, AVSampleFormat format,
                                bool standardLayout) {
    // A new output makes the current context wrong for it; the next convert builds one for the new
    // output.
    reset();
    outRate_ = rate;
    outChannels_ = channels;
    outFormat_ = format;
    standardLayout_ = standardLayout;
}

void CAudioConverter::reset() {
    swr_.reset();
    av_channel_layout_uninit(&inLayout_);
    av_channel_layout_uninit(&outLayout_);
    inRate_ = 0;
    // -1 matches no real frame format, so after a reset the next frame always goes through setup.
    inFormat_ = -1;
}

HRESULT CAudioConverter::setup(const AVFrame* in) {
    av_channel_layout_uninit(&inLayout_);
    av_channel_layout_copy(&inLayout_, &in->ch_layout);
    av_channel_layout_uninit(&outLayout_);
    const int channels = outChannels_ > 0 ? outChannels_ : inLayout_.nb_channels;
    // A count differing from the input's always gets the default layout of that count, e.g. 6 in
    // and 2 out gives stereo; equal counts keep the input layout unless standardLayout is set.
    if (standardLayout_ || channels != inLayout_.nb_channels)
        av_channel_layout_default(&outLayout_, channels);
    else
        av_channel_layout_copy(&outLayout_, &inLayout_);
    format_ =
        outFormat_ != AV_SAMPLE_FMT_NONE ? outFormat_ : static_cast<AVSampleFormat>(in->format);
    AVChannelLayout from{}, to{};
    NamedLayout(from, inLayout_);
    NamedLayout(to, outLayout_);
    SwrContext* raw = nullptr;
    const int made =
        swr_alloc_set_opts2(&raw, &to, format_, outRate_, &from,
                            static_cast<AVSampleFormat>(in->format), in->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&from);
    av_channel_layout_uninit(&to);
    // On failure the context is freed and swr_ cleared, so the next frame tries setup again.
    if (made < 0 || swr_init(raw) < 0) {
        swr_free(&raw);
        swr_.reset();
        return VFW_E_INVALIDMEDIATYPE;
    }
    swr_.reset(raw);
    inRate_ = in->sample_rate;
    inFormat_ = in->format;
    return S_OK;
}

HRESULT CAudioConverter::run(const AVFrame* in, const FrameSink& sink) {
    const int inSamples = in ? in->nb_samples : 0;
    // swr_get_out_samples bounds what this call can produce, buffered samples included; with no
    // input it is what a drain can give, and 0 or less means nothing to hand on.
    const int capacity = static_cast<int>(swr_get_out_samples(swr_.get(), inSamples));
    if (capacity <= 0)
        return S_OK;
    ff::FramePtr frame = ff::MakeFrame();
    if (!frame)
        return E_OUTOFMEMORY;
    frame->format = format_;
    frame->sample_rate = outRate_;
    frame->nb_samples = capacity;
    av_channel_layout_copy(&frame->ch_layout, &outLayout_);
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return E_OUTOFMEMORY;
    const int got =
        swr_convert(swr_.get(), frame->data, capacity,
                    in ? const_cast<const uint8_t**>(in->extended_data) : nullptr, inSamples);
    if (got < 0)
        return E_FAIL;
    if (got == 0)
        return S_OK;
    frame->nb_samples = got;
    return sink(std::move(frame));
}

HRESULT CAudioConverter::convert(const AVFrame* in, const FrameSink& sink) {
    if (!in)
        return E_POINTER;
    // av_channel_layout_compare answers 0 only for equal layouts, so any change of channels or
    // order counts as a new input.
    if (!swr_ || in->sample_rate != inRate_ || in->format != inFormat_ ||
        av_channel_layout_compare(&in->ch_layout, &inLayout_) != 0) {
        if (swr_) {
            const HRESULT hr = run(nullptr, sink); // what the old setup still holds
            if (FAILED(hr))
                return hr;
        }
        const HRESULT hr = setup(in);
        if (FAILED(hr))
            return hr;
    }
    return run(in, sink);
}

HRESULT CAudioConverter::flush(const FrameSink& sink) {
    return swr_ ? run(nullptr, sink) : S_OK;
}

} // namespace zevlo
