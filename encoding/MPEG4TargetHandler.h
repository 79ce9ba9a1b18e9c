#pragma once
// MPEG-4 files: ".mp4" with H.264 or MPEG-4 Part 2 video and AAC sound, and
// ".m4a" with AAC sound only.

#include "encoding/TargetHandler.h"

namespace zevlo {

class CMPEG4TargetHandler : public CTargetHandler {
public:
    CMPEG4TargetHandler();
    ~CMPEG4TargetHandler() override;

    HRESULT AddEncoders(EncoderRequest request) override;
    HRESULT CompleteGraph() override;
    QString GetExtension() const override;
    QString GetDescription() const override;
    int GetAudioEncoderCount() const override;
    void GetAudioEncoder(int index, QString& name, Guid& clsid) const override;
    int GetVideoEncoderCount() const override;
    void GetVideoEncoder(int index, QString& name, Guid& clsid) const override;
    void GetAudioBitrates(std::vector<std::int32_t>& list) const override;

    virtual HRESULT ConfigureMultiplexer(const FilterPtr& mux);
    virtual HRESULT ConfigureVideoEncoder();
    virtual HRESULT ConfigureAudioEncoder();

    // The index of the AAC bitrate table for a bitrate in kbit/s.
    static int AacBitrateIndex(int kbps);

protected:
    void releaseReferences();
    FilterPtr videoEncoder_;
    FilterPtr audioEncoder_;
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
