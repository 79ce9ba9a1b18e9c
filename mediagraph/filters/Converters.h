#pragma once
// Adapters between decoders and encoders: time grabber, frame-rate
// converter, video resizer and audio resampler.

#include "mediagraph/BaseFilter.h"
#include "mediagraph/FilterSettings.h"
#include "mediagraph/filters/AudioConverter.h"
#include "mediagraph/filters/PictureConverter.h"

namespace zevlo {

// Base of the one-in, one-out adapters: pins "In" and "Out", seeking passed
// upstream, the end of the stream passed on after flush().
class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(const Guid& clsid, std::string name);
    std::vector<MediaType> outputTypes(const CPin* pin) const override;
    HRESULT onEndOfStream(CPin* pin) override;

protected:
    // The output type for a given input type.
    virtual MediaType transformType(const MediaType& in) const { return in; }
    // Emits what is still held back at the end of the stream.
    virtual HRESULT flush() { return S_OK; }
    CPin* out() const { return pin(1); }
};

class CTimeGrabber final : public CTransformFilter, public ITimeGrabber {
public:
    CTimeGrabber();
    HRESULT GetCurrentTime(REFERENCE_TIME& time) const override;
    HRESULT onReceive(CPin* pin, const SamplePtr& sample) override;

protected:
    HRESULT onStart() override;

private:
    std::atomic<REFERENCE_TIME> current_{0};
};

class CFrameRateConverter final : public CTransformFilter, public CFilterSettings {
public:
    CFrameRateConverter();
    HRESULT checkInputType(const CPin* pin, const MediaType& mt) const override;
    HRESULT onReceive(CPin* pin, const SamplePtr& sample) override;
    // The exact rate a settings value stands for (hundredths; negative: NTSC).
    static AVRational RateFromSetting(std::int64_t value);

protected:
    bool knowsKey(const Guid& key) const override;
    MediaType transformType(const MediaType& in) const override;
    HRESULT onStart() override;
    HRESULT flush() override;

private:
    HRESULT emitUntil(REFERENCE_TIME limit);
    std::mutex mutex_;
    AVRational rate_{0, 1};
    std::shared_ptr<AVFrame> last_;
    REFERENCE_TIME lastEnd_ = 0;
    std::int64_t nextIndex_ = 0;
};

class CVideoResizer final : public CTransformFilter, public CFilterSettings {
public:
    CVideoResizer();
    HRESULT checkInputType(const CPin* pin, const MediaType& mt) const override;
    HRESULT onReceive(CPin* pin, const SamplePtr& sample) override;

protected:
    bool knowsKey(const Guid& key) const override;
    MediaType transformType(const MediaType& in) const override;
    HRESULT onStart() override;
    void onStop() override;

private:
    std::pair<int, int> outputSize(const MediaType& in) const;
    std::mutex mutex_;
    CPictureConverter converter_;
    int outW_ = 0, outH_ = 0;
};

class CAudioResampler final : public CTransformFilter, public CFilterSettings {
public:
    CAudioResampler();
    HRESULT checkInputType(const CPin* pin, const MediaType& mt) const override;
    HRESULT onReceive(CPin* pin, const SamplePtr& sample) override;

protected:
    bool knowsKey(const Guid& key) const override;
    MediaType transformType(const MediaType& in) const override;
    HRESULT onStart() override;
    void onStop() override;
    HRESULT flush() override;

private:
    HRESULT deliverPiece(ff::FramePtr frame);
    std::mutex mutex_;
    CAudioConverter converter_;
    int outRate_ = 0;
    std::int64_t outSamples_ = 0;
    REFERENCE_TIME firstTime_ = -1;
};

} // namespace zevlo
