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

QString CWMVTargetHandler::ProfileXml() const {
    // 8-bit text of the resource, made wide before the replacements.
    QString xml =
        QString::fromLocal8Bit(resources::XmlResource(resources::IDR_WM_PROFILE_TEMPLATE));
    xml.replace(QStringLiteral("%width%"), Format(QStringLiteral("%d"), videoSettings().width));
    xml.replace(QStringLiteral("%height%"), Format(QStringLiteral("%d"), videoSettings().height));
    return xml;
}

HRESULT CWMVTargetHandler::AddEncoders(EncoderRequest request) {
    std::shared_ptr<IWMProfileManager> manager;
    HRESULT hr = WMCreateProfileManager(manager);
    if (FAILED(hr))
        return hr;
    FilterPtr writer;
    hr = CreateFilter(CLSID_WMAsfWriter, writer);
    if (FAILED(hr))
        return hr;
    auto sink = query<IFileSinkFilter>(writer);
    if (!sink)
        return E_FAIL;
    hr = sink->SetFileName(request.outputFile.toStdString(), nullptr);
    if (SUCCEEDED(hr))
        hr = request.graph ? request.graph->AddFilter(writer, {}) : E_POINTER;
    PinPtr video, audio;
    if (SUCCEEDED(hr))
        hr = FindPinByName(writer, "Video Input 01", video);
    if (SUCCEEDED(hr))
        hr = FindPinByName(writer, "Audio Input 01", audio);
    if (FAILED(hr))
        return hr;
    if (request.videoInput)
        *request.videoInput = video;
    if (request.audioInput)
        *request.audioInput = audio;
    auto config = query<IConfigAsfWriter>(writer);
    if (!config)
        return E_FAIL;
    std::shared_ptr<IWMProfile> profile;
    hr = manager->LoadProfileByData(ProfileXml().toStdString(), profile);
    if (FAILED(hr))
        return hr;
    return config->ConfigureFilterUsingProfile(profile);
}

// ---------------------------------------------------------------- Wave and MP3

CWaveTargetHandler::CWaveTargetHandler() {
    for (std::size_t i = 0; i < std::size(kWaveProfiles); ++i)
        addProfile(std::make_unique<CTargetProfile>(kWaveNames[i], nullptr, &kWaveProfiles[i],
                                                    nullptr, 0));
    SelectProfile(0);
}

CWaveTargetHandler::~CWaveTargetHandler() = default;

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

HRESULT CWaveTargetHandler::AddEncoders(EncoderRequest request) {
    outputFile_ = request.outputFile;
    graph_ = request.graph;
    writer_.reset();
    if (!graph_)
        return E_POINTER;
    FilterPtr raw;
    HRESULT hr = CreateFilter(CLSID_RawStreamWriter, raw);
    if (FAILED(hr))
        return hr;
    auto accepted = query<IAcceptedMediaType>(raw);
    if (!accepted)
        return E_FAIL;
    // The source's pictures are taken and not written anywhere.
    hr = accepted->SetAcceptedType(MEDIATYPE_Video, GUID_NULL);
    if (FAILED(hr))
        return hr;
    hr = CreateFilter(writerClsid(), writer_);
    if (FAILED(hr))
        return hr;
    auto sink = query<IFileSinkFilter>(writer_);
    if (!sink)
        return E_FAIL;
    hr = sink->SetFileName(outputFile_.toStdString(), nullptr);
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(writer_, {});
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(raw, {});
    PinPtr video, audio;
    if (SUCCEEDED(hr))
        hr = FindPinByName(raw, "In", video);
    if (SUCCEEDED(hr))
        hr = FindPinByName(writer_, "In", audio);
    if (FAILED(hr))
        return hr;
    if (request.videoInput)
        *request.videoInput = video;
    if (request.audioInput)
        *request.audioInput = audio;
    return S_OK;
}

HRESULT CWaveTargetHandler::CompleteGraph() {
    PinPtr in;
    const HRESULT hr = FindPinByName(writer_, "In", in);
    if (FAILED(hr))
        return hr;
    InsertAudioResampler(in); // without a resampler the source's rate is kept
    writer_.reset();
    graph_.reset();
    return S_OK;
}

} // namespace zevlo
