#pragma once
// Windows Media files (".wmv"), written by the ASF writer with a profile
// built from the template resource.

#include "encoding/TargetHandler.h"

namespace zevlo {

class CWMVTargetHandler final : public CTargetHandler {
public:
    CWMVTargetHandler();
    // Adds the writer, configured with the profile for the current size; the
    // half's CompleteGraph has nothing to add.
    HRESULT AddEncoders(EncoderRequest request, std::unique_ptr<CEncoderHalf>& half) const override;
    QString GetExtension() const override { return QStringLiteral("wmv"); }
    QString GetDescription() const override { return QStringLiteral("Windows Media Video (WMV)"); }
    int GetAudioEncoderCount() const override { return 1; }
    void GetAudioEncoder(int index, QString& name, Guid& clsid) const override;
    int GetVideoEncoderCount() const override { return 1; }
    void GetVideoEncoder(int index, QString& name, Guid& clsid) const override;

    // The profile text for the current size (the template with %width% and
    // %height% filled in).
    QString ProfileXml() const { return ProfileXml(videoSettings()); }
    static QString ProfileXml(const VideoSettings& video);
};

// Sound files written by one writer filter: Wave (".wav") and MP3 (".mp3").
class CWaveTargetHandler : public CTargetHandler {
public:
    CWaveTargetHandler();
    // Adds the writer and a raw stream writer that takes the source's
    // pictures; the half's CompleteGraph puts the resampler in front of the
    // writer when the settings ask for another rate.
    HRESULT AddEncoders(EncoderRequest request, std::unique_ptr<CEncoderHalf>& half) const override;
    QString GetExtension() const override { return QStringLiteral("wav"); }
    QString GetDescription() const override { return QStringLiteral("Wave Audio (WAV)"); }
    int GetAudioEncoderCount() const override { return 1; }
    void GetAudioEncoder(int index, QString& name, Guid& clsid) const override;
    int GetVideoEncoderCount() const override { return 0; }
    void GetVideoEncoder(int, QString&, Guid&) const override {}

protected:
    virtual Guid writerClsid() const;
    virtual int encoderNameId() const { return 10064; }
};

class CLAMETargetHandler final : public CWaveTargetHandler {
public:
    QString GetExtension() const override { return QStringLiteral("mp3"); }
    QString GetDescription() const override {
        return QStringLiteral("LAME MP3 Encoded Audio (MP3)");
    }

protected:
    Guid writerClsid() const override;
    int encoderNameId() const override { return 10063; }
};

} // namespace zevlo
