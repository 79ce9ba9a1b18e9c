#pragma once
// Brings sound to the rate, channels and sample format asked for, set up
// anew whenever what arrives changes (what the old setup still holds is
// handed on first). The sound counterpart of the picture converter.

#include "mediagraph/FFmpeg.h"
#include "platform/HResult.h"

#include <functional>

namespace zevlo {

class CAudioConverter {
public:
    // Takes each converted piece (never empty).
    using FrameSink = std::function<HRESULT(ff::FramePtr)>;

    CAudioConverter() = default;
    CAudioConverter(const CAudioConverter&) = delete;
    CAudioConverter& operator=(const CAudioConverter&) = delete;
    ~CAudioConverter();

    // format AV_SAMPLE_FMT_NONE keeps the input's format, channels 0 the
    // input's channels. With as many channels as the input, the input's
    // layout is kept unless standardLayout asks for the usual one of the count.
    void setOutput(int rate, int channels, AVSampleFormat format, bool standardLayout);
    // VFW_E_INVALIDMEDIATYPE when the input cannot be converted.
    HRESULT convert(const AVFrame* in, const FrameSink& sink);
    // Hands on what the conversion still holds.
    HRESULT flush(const FrameSink& sink);
    // Forgets the setup; the output asked for stays.
    void reset();

private:
    HRESULT setup(const AVFrame* in);
    HRESULT run(const AVFrame* in, const FrameSink& sink);

    int outRate_ = 0, outChannels_ = 0;
    AVSampleFormat outFormat_ = AV_SAMPLE_FMT_NONE;
    bool standardLayout_ = false;

    ff::SwrPtr swr_;
    int inRate_ = 0, inFormat_ = -1;
    AVChannelLayout inLayout_{};
    AVChannelLayout outLayout_{};
    AVSampleFormat format_ = AV_SAMPLE_FMT_NONE; // of the output, for this setup
};

} // namespace zevlo
