#pragma once
// Decoders on FFmpeg: compressed packets in, pictures or sound out.

#include "mediagraph/BaseFilter.h"
#include "mediagraph/FilterSettings.h"

#include <set>

namespace zevlo {

// Opens an FFmpeg decoder for what an input pin carries, on as many threads
// as the machine has. VFW_E_CODEC_NOT_FOUND with FFmpeg's reason in why when
// the codec cannot be opened.
HRESULT OpenStreamDecoder(const MediaType& in, ff::CodecPtr& codec, std::string& why);
// The time each decoded picture lasts: the frame rate the decoder's settings
// impose (timing mode 2), else the input's own, else 0 (the stream's times).
REFERENCE_TIME DecoderFrameDuration(const CFilterSettings& settings, const MediaType& in);

class CFFmpegDecoder final : public CBaseFilter, public CFilterSettings {
public:
    // codecs: the codecs this decoder takes (empty: every codec of its kind).
    CFFmpegDecoder(const Guid& clsid, std::string name, AVMediaType kind,
                   std::set<AVCodecID> codecs);

    HRESULT checkInputType(const CPin* pin, const MediaType& mt) const override;
    HRESULT onConnected(CPin* pin) override;
    std::vector<MediaType> outputTypes(const CPin* pin) const override;
    HRESULT onReceive(CPin* pin, const SamplePtr& sample) override;
    HRESULT onEndOfStream(CPin* pin) override;
    HRESULT onEndFlush(CPin* pin) override;

protected:
    bool knowsKey(const Guid& key) const override;
    HRESULT onStart() override;
    void onStop() override;

private:
    HRESULT drain();
    MediaType outputType_;
    AVMediaType kind_;
    std::set<AVCodecID> codecs_;
    std::mutex mutex_;
    ff::CodecPtr codec_;
    AVRational streamTimeBase_{1, 1};
    REFERENCE_TIME nextTime_ = 0;
    REFERENCE_TIME frameDuration_ = 0;
    int packets_ = 0;
    int badPackets_ = 0;
};

} // namespace zevlo
