/*
 * Implements the one-in, one-out adapters: a base that derives the single output type from the
 * connected input and, at the end of the stream, calls flush() before passing the end on, plus a
 * time grabber, a frame-rate converter, a video resizer and an audio resampler built on it. Each
 * subclass reads its settings in onStart, keeps per-stream state that onReceive updates as samples
 * pass, and sends results through out(). The time grabber only records how far the stream has got.
 * The frame-rate converter restamps pictures from an output slot index, and the resampler restamps
 * audio from a running count of output samples, so neither carries input times through.
 */
#include "Converters.h"

#include "PictureConverter.h"

#include "FilterIds.h"

#include <algorithm>
#include <cmath>

namespace zevlo {

// ---------------------------------------------------------------- CTransformFilter

// Samples and the end of the stream arrive under the input pin's streaming
// lock, which stopping takes before onStop: what a filter keeps for its
// stream needs no lock of its own there, and none is held while samples go
// downstream.

CTransformFilter::CTransformFilter(const Guid& clsid, std::string name)
    : CBaseFilter(clsid, std::move(name)) {
    addPin(PinDirection::Input, "In");
    addPin(PinDirection::Output, "Out", true);
}

// Until the input is connected there is nothing to offer; afterwards the one output type is
// whatever the subclass's transformType makes of the input's type, so a resizer or resampler
// announces its settings-based size or rate here.
std::vector<MediaType> CTransformFilter::outputTypes(const CPin*) const {
    auto in = pin(0);
    if (!in->isConnected())
        return {};
    return {transformType(in->mediaType())};
}

// Held-back output goes out before the end of the stream; if flush fails, its error is returned
// and the end is not passed downstream.
HRESULT CTransformFilter::onEndOfStream(CPin*) {
    const HRESULT hr = flush();
    if (FAILED(hr))
        return hr;
    return out()->deliverEndOfStream();
}

// ---------------------------------------------------------------- CTimeGrabber

CTimeGrabber::CTimeGrabber() : CTransformFilter(CLSID_TimeGrabber, "Time Grabber") {}

HRESULT CTimeGrabber::GetCurrentTime(REFERENCE_TIME& time) const {
    time = current_.load();
    return S_OK;
}

HRESULT CTimeGrabber::onStart() {
    current_ = 0;
    return S_OK;
}

HRESULT CTimeGrabber::onReceive(CPin*, const SamplePtr& sample) {
    // The end of the sample is how far the stream has got.
    const REFERENCE_TIME t = sample->stop >= 0 ? sample->stop : sample->start;
    // Samples with neither time leave the value alone, and taking the maximum keeps it from moving
    // backwards when a sample ends earlier than one before it.
    if (t >= 0)
        current_ = std::max(current_.load(), t);
    return out()->deliver(sample);
}

// ---------------------------------------------------------------- CFrameRateConverter

CFrameRateConverter::CFrameRateConverter()
    : CTransformFilter(CLSID_FrameRateConverter, "Frame Rate Converter") {}

bool CFrameRateConverter::knowsKey(const Guid& key) const {
    return key == KEY_FrameRate;
}

// Three negative values map to exact NTSC fractions; any other value is hundredths of a frame per
// second, reduced: 2500 becomes 2500/100 and then 25/1. Zero and other negatives give 0/1, which
// the callers treat as no conversion.
AVRational CFrameRateConverter::RateFromSetting(std::int64_t value) {
    switch (value) {
    case -2997:
        return {30000, 1001};
    case -2398:
        return {24000, 1001};
    case -5994:
        return {60000, 1001};
    default:
        break;
    }
    if (value <= 0)
        return {0, 1};
    AVRational r{static_cast<int>(value), 100};
    av_reduce(&r.num, &r.den, r.num, r.den, INT32_MAX);
    return r;
}

HRESULT CFrameRateConverter::checkInputType(const CPin* pin, const MediaType& mt) const {
    return pin->direction() == PinDirection::Input && mt.isVideo() && mt.isRaw()
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

MediaType CFrameRateConverter::transformType(const MediaType& in) const {
    const AVRational r = RateFromSetting(settingOr(KEY_FrameRate, 0));
    // No rate set: the input's type passes through unchanged.
    if (r.num <= 0)
        return in;
    MediaType out = in;
    out.video.frameRate = r;
    // Frame length in 100 ns units from the exact fraction: 25/1 gives 10000000 * 1 / 25 = 400000,
    // and 30000/1001 gives about 333667.
    out.video.avgTimePerFrame = av_rescale(10000000, r.den, r.num);
    return out;
}

HRESULT CFrameRateConverter::onStart() {
    std::lock_guard lock(mutex_);
    rate_ = RateFromSetting(settingOr(KEY_FrameRate, 0));
    last_.reset();
    lastEnd_ = 0;
    nextIndex_ = 0;
    return S_OK;
}

// Sends the held picture for every output slot that begins before limit.
HRESULT CFrameRateConverter::emitUntil(REFERENCE_TIME limit) {
    for (;;) {
        // Slot n starts at n / rate seconds, computed from the index each time so rounding never
        // accumulates; at 25 fps slot 3 starts at 1200000.
        const REFERENCE_TIME slot = av_rescale(nextIndex_, 10000000LL * rate_.den, rate_.num);
        if (slot >= limit)
            return S_OK;
        // Each slot gets its own clone, so its pts and times can be set without touching the held
        // frame, which may be repeated.
        ff::FramePtr copy(av_frame_clone(last_.get()));
        if (!copy)
            return E_OUTOFMEMORY;
        copy->pts = slot;
        auto s = MakeFrameSample(std::move(copy));
        s->start = slot;
        s->stop = av_rescale(nextIndex_ + 1, 10000000LL * rate_.den, rate_.num);
        ++nextIndex_;
        const HRESULT hr = out()->deliver(s);
        if (FAILED(hr))
            return hr;
    }
}

HRESULT CFrameRateConverter::onReceive(CPin*, const SamplePtr& sample) {
    if (!sample->frame)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // With no rate the converter is a pass-through.
    if (rate_.num <= 0)
        return out()->deliver(sample);
    // Each slot shows the picture that is current at its middle: the held
    // picture fills the slots up to the new picture's time.
    const REFERENCE_TIME t = std::max<REFERENCE_TIME>(0, sample->start);
    // Half a slot, 200000 at 25 fps. A slot goes to the held picture when its start is before t -
    // half, so its middle lies before the new picture: with a held picture at 0 and a new one at
    // 333333, slot 0 (0 < 133333) is sent and slot 1 (400000) waits.
    const REFERENCE_TIME half = av_rescale(10000000LL, rate_.den, 2LL * rate_.num);
    if (last_) {
        const HRESULT hr = emitUntil(t - half);
        if (FAILED(hr))
            return hr;
    }
    last_ = sample->frame;
    // The held picture ends at its own stop when that lies after its start, else one output slot
    // after it; flush uses this end to decide how many more slots the last picture fills.
    lastEnd_ = sample->stop > t ? sample->stop : t + av_rescale(10000000LL, rate_.den, rate_.num);
    return S_OK;
}

HRESULT CFrameRateConverter::flush() {
    if (!last_ || rate_.num <= 0)
        return S_OK;
    const REFERENCE_TIME half = av_rescale(10000000LL, rate_.den, 2LL * rate_.num);
    // The last picture fills every slot whose middle falls before its end; if not even slot 0
    // qualified, as with a single short picture, emitUntil(1) forces slot 0 out.
    HRESULT hr = emitUntil(lastEnd_ - half);
    // The last picture is shown at least once.
    if (SUCCEEDED(hr) && nextIndex_ == 0)
        hr = emitUntil(1);
    // Dropping the held picture makes a second flush do nothing.
    last_.reset();
    return hr;
}

// ---------------------------------------------------------------- CVideoResizer

CVideoResizer::CVideoResizer() : CTransformFilter(CLSID_VideoResizer, "Video Resizer") {}

bool CVideoResizer::knowsKey(const Guid& key) const {
    return key == KEY_ResizeMethod || key == KEY_ResizeWidth || key == KEY_ResizeHeight ||
           key == KEY_ResizeHD;
}

HRESULT CVideoResizer::checkInputType(const CPin* pin, const MediaType& mt) const {
    return pin->direction() == PinDirection::Input && mt.isVideo() && mt.isRaw()
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

std::pair<int, int> CVideoResizer::outputSize(const MediaType& in) const {
    int w = static_cast<int>(settingOr(KEY_ResizeWidth, 0));
    int h = static_cast<int>(settingOr(KEY_ResizeHeight, 0));
    // Width and height are used only as a pair within 1..16384; otherwise the input size stays.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return {in.video.width, in.video.height};
    // Odd values round up: a setting of 721 x 481 becomes 722 x 482.
    return {(w + 1) & ~1, (h + 1) & ~1}; // 4:2:0 pictures have even sizes
}

MediaType CVideoResizer::transformType(const MediaType& in) const {
    const auto [w, h] = outputSize(in);
    // The output is always planar 4:2:0 with square pixels, whatever the input's format or aspect,
    // while its frame rate and frame duration are kept.
    MediaType out = MediaType::rawVideo(w, h, AV_PIX_FMT_YUV420P, in.video.frameRate);
    out.video.avgTimePerFrame = in.video.avgTimePerFrame;
    out.video.aspect = {1, 1};
    return out;
}

HRESULT CVideoResizer::onStart() {
    std::lock_guard lock(mutex_);
    std::tie(outW_, outH_) = outputSize(pin(0)->mediaType());
    // The method setting indexes this table after clamping to 0..2, so an absent setting (1)
    // chooses bicubic and out-of-range values take the nearest end.
    static const int methods[] = {SWS_BILINEAR, SWS_BICUBIC, SWS_LANCZOS};
    converter_.setScaling(methods[std::clamp<std::int64_t>(settingOr(KEY_ResizeMethod, 1), 0, 2)],
                          settingOr(KEY_ResizeHD, 0) == 1);
    // A zero size, such as one taken from an input type without dimensions, fails the start.
    return outW_ > 0 && outH_ > 0 ? S_OK : VFW_E_INVALIDMEDIATYPE;
}

void CVideoResizer::onStop() {
    std::lock_guard lock(mutex_);
    converter_.reset();
}

HRESULT CVideoResizer::onReceive(CPin*, const SamplePtr& sample) {
    const AVFrame* in = sample->frame.get();
    if (!in)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (in->width == outW_ && in->height == outH_ && in->format == AV_PIX_FMT_YUV420P)
        return out()->deliver(sample); // nothing to do: pass the same picture on
    // Any other size or format is converted; a null result fails the sample with
    // VFW_E_INVALIDMEDIATYPE.
    ff::FramePtr frame = converter_.convert(in, outW_, outH_, AV_PIX_FMT_YUV420P);
    if (!frame)
        return VFW_E_INVALIDMEDIATYPE;
    frame->pts = in->pts;
    frame->sample_aspect_ratio = {1, 1};
    auto s = MakeFrameSample(std::move(frame));
    s->start = sample->start;
    s->stop = sample->stop;
    return out()->deliver(s);
}

// ---------------------------------------------------------------- CAudioResampler

CAudioResampler::CAudioResampler() : CTransformFilter(CLSID_AudioResampler, "Audio Resampler") {}

bool CAudioResampler::knowsKey(const Guid& key) const {
    return key == KEY_SampleRate || key == KEY_Channels;
}

HRESULT CAudioResampler::checkInputType(const CPin* pin, const MediaType& mt) const {
    return pin->direction() == PinDirection::Input && mt.isAudio() && mt.isRaw()
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

MediaType CAudioResampler::transformType(const MediaType& in) const {
    const auto rate = settingOr(KEY_SampleRate, 0);
    MediaType out = in;
    // A sample rate outside 1000..768000 or a channel count outside 1..8 is ignored, and the
    // input's value is kept.
    if (rate >= 1000 && rate <= 768000)
        out.audio.sampleRate = static_cast<int>(rate);
    const auto channels = settingOr(KEY_Channels, 0);
    if (channels >= 1 && channels <= 8)
        out.audio.channels = static_cast<int>(channels);
    return out;
}

HRESULT CAudioResampler::onStart() {
    std::lock_guard lock(mutex_);
    // The rate used for time stamps is the one transformType announces, so output times match the
    // negotiated type.
    const MediaType outType = transformType(pin(0)->mediaType());
    outRate_ = outType.audio.sampleRate;
    const auto channels = settingOr(KEY_Channels, 0);
    // The sample format stays; channels 0 keep the source's.
    converter_.setOutput(outRate_, channels >= 1 && channels <= 8 ? static_cast<int>(channels) : 0,
                         AV_SAMPLE_FMT_NONE, false);
    // Output times are rebuilt from the count of samples sent, starting at the first input
    // sample's time; firstTime_ -1 marks that no sample has arrived yet.
    outSamples_ = 0;
    firstTime_ = -1;
    return outRate_ > 0 ? S_OK : VFW_E_INVALIDMEDIATYPE;
}

void CAudioResampler::onStop() {
    std::lock_guard lock(mutex_);
    converter_.reset();
}

HRESULT CAudioResampler::deliverPiece(ff::FramePtr frame) {
    const int got = frame->nb_samples;
    // Times come from the running sample count, not from each piece's own timing: at 48000 Hz a
    // first piece of 1024 samples after a start of 0 spans 0 to 213333, and the next starts
    // exactly there, so pieces neither overlap nor leave gaps.
    const REFERENCE_TIME t =
        std::max<REFERENCE_TIME>(0, firstTime_) + av_rescale(outSamples_, 10000000, outRate_);
    outSamples_ += got;
    frame->pts = t;
    auto s = MakeFrameSample(std::move(frame));
    s->start = t;
    s->stop = std::max<REFERENCE_TIME>(0, firstTime_) + av_rescale(outSamples_, 10000000, outRate_);
    return out()->deliver(s);
}

HRESULT CAudioResampler::onReceive(CPin*, const SamplePtr& sample) {
    const AVFrame* in = sample->frame.get();
    if (!in)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Only the first sample's time is used; later input times are ignored, so a gap in the input
    // does not show in the output times.
    if (firstTime_ < 0)
        firstTime_ = std::max<REFERENCE_TIME>(0, sample->start);
    return converter_.convert(in, [this](ff::FramePtr f) { return deliverPiece(std::move(f)); });
}

HRESULT CAudioResampler::flush() {
    // Whatever the converter still buffers goes out through the same timing path as the normal
    // pieces.
    return converter_.flush([this](ff::FramePtr f) { return deliverPiece(std::move(f)); });
}

} // namespace zevlo
