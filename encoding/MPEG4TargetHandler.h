#pragma once
// MPEG-4 files: ".mp4" with H.264 or MPEG-4 Part 2 video and AAC sound, and
// ".m4a" with AAC sound only.

#include "encoding/TargetHandler.h"

namespace zevlo {

// The encoding half of one MPEG-4 graph: the two encoders until the
// multiplexer and the file writer are behind them.
class CMPEG4EncoderHalf : public CEncoderHalf {
public:
    CMPEG4EncoderHalf(const EncoderRequest& request, EncoderSettings settings);
    ~CMPEG4EncoderHalf() override;

    // Creates and adds both encoders and takes their input pins.
    HRESULT AddEncoders(const EncoderRequest& request);
    HRESULT CompleteGraph() override;

    virtual HRESULT ConfigureMultiplexer(const FilterPtr& mux);
    virtual HRESULT ConfigureVideoEncoder();
    virtual HRESULT ConfigureAudioEncoder();

protected:
    void release() override;

private:
    HRESULT ConnectMultiplexer(const FilterPtr& mux);

    FilterPtr videoEncoder_;
    FilterPtr audioEncoder_;
};

class CMPEG4TargetHandler : public CTargetHandler {
public:
    CMPEG4TargetHandler();

    HRESULT AddEncoders(EncoderRequest request, std::unique_ptr<CEncoderHalf>& half) const override;
    QString GetExtension() const override;
    QString GetDescription() const override;
    int GetAudioEncoderCount() const override;
    void GetAudioEncoder(int index, QString& name, Guid& clsid) const override;
    int GetVideoEncoderCount() const override;
    void GetVideoEncoder(int index, QString& name, Guid& clsid) const override;
    void GetAudioBitrates(std::vector<std::int32_t>& list) const override;

    // The index of the AAC bitrate table for a bitrate in kbit/s.
    static int AacBitrateIndex(int kbps);
};

class CM4ATargetHandler final : public CMPEG4TargetHandler {
public:
    CM4ATargetHandler();
    QString GetExtension() const override;
    QString GetDescription() const override;
    int GetVideoEncoderCount() const override;
    void GetVideoEncoder(int index, QString& name, Guid& clsid) const override;
};

} // namespace zevlo
