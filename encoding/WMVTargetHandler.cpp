#include "WMVTargetHandler.h"

#include "mediagraph/filters/FilterIds.h"
#include "mediagraph/filters/MediaWriters.h"
#include "mediagraph/wm/ProfileManager.h"
#include "platform/StringTable.h"
#include "resources/Resources.h"

namespace zevlo {

namespace {

struct WmvRow {
    int nameId;
    VideoSettings video;
};
const WmvRow kWmvProfiles[] = {
    {10072, {{}, 1, 320, 240, 0, 0}},
    {10071, {{}, 1, 640, 480, 0, 0}},
    {10070, {{}, 1, 720, 576, 0, 0}},
};

// "Audio CD-kompatibel" is what a CD holds: 44.1 kHz, 16 bits, stereo.
const AudioSettings kWaveProfiles[] = {{{}, 0, 0, 0}, {{}, 44100, 0, 2}};
const int kWaveNames[] = {10010, 10062};

// The half of a single writer filter, complete after AddEncoders but for
// the sound writers' resampler: the Windows Media writer works at its
// profile's size and rate, the Wave and MP3 writers take the sound at the
// rate of the settings.
class CWriterHalf final : public CEncoderHalf {
public:
    CWriterHalf(const EncoderRequest& request, EncoderSettings settings, bool resample)
        : CEncoderHalf(request, std::move(settings)), resample_(resample) {}
    using CEncoderHalf::TakeInputs;
    HRESULT CompleteGraph() override {
        if (!graph_ || !audioInput_)
            return E_FAIL;
        // Without sound there is nothing to resample. A failure is passed
        // on: a file at the source's rate where the settings ask for another
        // would be a wrong file reported as right.
        if (resample_ && audioInput_->connectedTo()) {
            const HRESULT hr = InsertAudioResampler(audioInput_);
            if (FAILED(hr))
                return hr;
        }
        release();
        return S_OK;
    }

private:
    bool resample_;
};

} // namespace

// ---------------------------------------------------------------- WMV

CWMVTargetHandler::CWMVTargetHandler() {
    for (const auto& r : kWmvProfiles)
        addProfile(std::make_unique<CTargetProfile>(r.nameId, &r.video, nullptr, nullptr, 0));
    SelectProfile(0);
}

void CWMVTargetHandler::GetAudioEncoder(int, QString& name, Guid& clsid) const {
    name = LoadStr(10073);
    clsid = Guid{};
}

void CWMVTargetHandler::GetVideoEncoder(int, QString& name, Guid& clsid) const {
    name = LoadStr(10074);
    clsid = Guid{};
}

QString CWMVTargetHandler::ProfileXml(const VideoSettings& video) {
    // 8-bit text of the resource, made wide before the replacements.
    QString xml =
        QString::fromLocal8Bit(resources::XmlResource(resources::IDR_WM_PROFILE_TEMPLATE));
    xml.replace(QStringLiteral("%width%"), Format(QStringLiteral("%d"), video.width));
    xml.replace(QStringLiteral("%height%"), Format(QStringLiteral("%d"), video.height));
    // The template's pictures come at 30 a second; settings that name a
    // rate (hundredths of a frame per second) get theirs.
    if (video.frameRate > 0) {
        const qint64 perFrame = (qint64{1000000000} + video.frameRate / 2) / video.frameRate;
        xml.replace(QStringLiteral("avgtimeperframe=\"333333\""),
                    QStringLiteral("avgtimeperframe=\"%1\"").arg(perFrame));
    }
    return xml;
}

HRESULT CWMVTargetHandler::AddEncoders(EncoderRequest request,
                                       std::unique_ptr<CEncoderHalf>& half) const {
    half.reset();
    auto asf = std::make_unique<CWriterHalf>(request, Snapshot(), false);
    std::shared_ptr<IWMProfileManager> manager;
    HRESULT hr = WMCreateProfileManager(manager);
    if (FAILED(hr))
        return hr;
    FilterPtr writer;
    hr = AddFileWriter(request.graph, CLSID_WMAsfWriter, request.outputFile, writer);
    if (SUCCEEDED(hr))
        hr = asf->TakeInputs(request, writer, "Video Input 01", writer, "Audio Input 01");
    if (FAILED(hr))
        return hr;
    auto config = query<IConfigAsfWriter>(writer);
    if (!config)
        return E_FAIL;
    std::shared_ptr<IWMProfile> profile;
    hr = manager->LoadProfileByData(ProfileXml(asf->settings().video).toStdString(), profile);
    if (SUCCEEDED(hr))
        hr = config->ConfigureFilterUsingProfile(profile);
    if (FAILED(hr))
        return hr;
    half = std::move(asf);
    return S_OK;
}

// ---------------------------------------------------------------- Wave and MP3

CWaveTargetHandler::CWaveTargetHandler() {
    for (std::size_t i = 0; i < std::size(kWaveProfiles); ++i)
        addProfile(std::make_unique<CTargetProfile>(kWaveNames[i], nullptr, &kWaveProfiles[i],
                                                    nullptr, 0));
    SelectProfile(0);
}

Guid CWaveTargetHandler::writerClsid() const {
    return CLSID_WavWriter;
}
Guid CLAMETargetHandler::writerClsid() const {
    return CLSID_MP3Writer;
}

void CWaveTargetHandler::GetAudioEncoder(int, QString& name, Guid& clsid) const {
    name = LoadStr(encoderNameId());
    clsid = Guid{};
}

HRESULT CWaveTargetHandler::AddEncoders(EncoderRequest request,
                                        std::unique_ptr<CEncoderHalf>& half) const {
    half.reset();
    if (!request.graph)
        return E_POINTER;
    auto sound = std::make_unique<CWriterHalf>(request, Snapshot(), true);
    FilterPtr raw;
    std::shared_ptr<IAcceptedMediaType> accepted;
    HRESULT hr = CreateFilterWith(CLSID_RawStreamWriter, raw, accepted);
    if (FAILED(hr))
        return hr;
    // The source's pictures are taken and not written anywhere.
    hr = accepted->SetAcceptedType(MEDIATYPE_Video, GUID_NULL);
    if (FAILED(hr))
        return hr;
    FilterPtr writer;
    hr = AddFileWriter(request.graph, writerClsid(), request.outputFile, writer);
    if (SUCCEEDED(hr))
        hr = request.graph->AddFilter(raw, {});
    if (SUCCEEDED(hr))
        hr = sound->TakeInputs(request, raw, "In", writer, "In");
    if (FAILED(hr))
        return hr;
    half = std::move(sound);
    return S_OK;
}

} // namespace zevlo
