#pragma once
// Encoders on FFmpeg: the AVC (x264) and MPEG-4 Part 2 video encoders and
// the AAC encoder. Pins "In" and "Out".

#include "mediagraph/BaseFilter.h"
#include "mediagraph/FilterSettings.h"
#include "mediagraph/filters/AudioEncoding.h"
#include "mediagraph/filters/PictureConverter.h"

namespace zevlo {

// What a multiplexer needs of the encoder in front of it once it runs.
class IEncodedStream : public virtual IUnknown {
public:
    // Codec parameters (with the global header) and the packets' time base;
    // E_FAIL before the encoder was opened.
    virtual HRESULT streamParameters(std::shared_ptr<const AVCodecParameters>& par,
                                     AVRational& timeBase, AVRational& frameRate) const = 0;
};

class CEncoderBase : public CBaseFilter, public CFilterSettings, public IEncodedStream {
public:
    CEncoderBase(const Guid& clsid, std::string name, AVMediaType kind);
    std::vector<MediaType> outputTypes(const CPin* pin) const override;
    HRESULT streamParameters(std::shared_ptr<const AVCodecParameters>& par, AVRational& timeBase,
                             AVRational& frameRate) const override;
    HRESULT onEndOfStream(CPin* pin) override;

protected:
    void onStop() override;
    // Sends one frame (nullptr: drain) and delivers what comes out.
    HRESULT encode(const AVFrame* frame);
    // Opens the codec_ set up by the subclass and publishes its parameters.
    HRESULT openCodec(const AVCodec* codec, AVDictionary** options);
    // Makes an opened encoder's parameters known to the multiplexer.
    void publish(const AVCodecContext* c);
    // Hands one packet downstream, timed in media time.
    HRESULT deliverPacket(AVPacket* pkt, AVRational timeBase);
    // Sends what an encoder still holds at the end of the stream.
    virtual HRESULT flush();

    mutable std::mutex mutex_;
    ff::CodecPtr codec_;
    AVMediaType kind_;
    Guid outputSubtype_;

private:
    // Apart from mutex_: the multiplexer asks while another encoder thread
    // delivers into it, and must not wait for this encoder's work.
    mutable std::mutex paramsMutex_;
    std::shared_ptr<const AVCodecParameters> params_;
    AVRational timeBase_{1, 1};
    AVRational frameRate_{0, 1};
};

class CVideoEncoder final : public CEncoderBase {
public:
    // codec: AV_CODEC_ID_H264 (x264) or AV_CODEC_ID_MPEG4.
    CVideoEncoder(const Guid& clsid, std::string name, AVCodecID codec);
    HRESULT checkInputType(const CPin* pin, const MediaType& mt) const override;
    HRESULT onReceive(CPin* pin, const SamplePtr& sample) override;

protected:
    bool knowsKey(const Guid& key) const override;
    HRESULT onStart() override;

private:
    AVCodecID codecId_;
    CPictureConverter converter_;
    std::int64_t lastPts_ = INT64_MIN;
};

class CAACEncoder final : public CEncoderBase {
public:
    CAACEncoder();
    HRESULT checkInputType(const CPin* pin, const MediaType& mt) const override;
    HRESULT onReceive(CPin* pin, const SamplePtr& sample) override;

protected:
    bool knowsKey(const Guid& key) const override;
    HRESULT onStart() override;
    void onStop() override;
    HRESULT flush() override;

private:
    CAudioEncoding encoding_;
};

} // namespace zevlo
