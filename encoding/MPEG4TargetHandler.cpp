#include "MPEG4TargetHandler.h"

#include "mediagraph/filters/FilterIds.h"
#include "platform/StringTable.h"

namespace zevlo {

namespace {

struct Mpeg4Row {
    int nameId;
    VideoSettings video;
    AudioSettings audio;
    std::int32_t extra[3]; // encoder preset, multiplexer A, multiplexer B
};

const Mpeg4Row kMpeg4Profiles[] = {
    {10002,
     {CLSID_AVCEncoder, 2, 320, 240, -2997, 700},
     {CLSID_AACEncoder, 48000, 128},
     {10, 0, 2}},
};

const Mpeg4Row kM4aProfiles[] = {
    {10010, {CLSID_RawStreamWriter, 0, 0, 0, 0, 0}, {CLSID_AACEncoder, 0, 128}, {0, 0, 0}},
};

} // namespace

CMPEG4TargetHandler::CMPEG4TargetHandler() {
    for (const auto& r : kMpeg4Profiles)
        addProfile(std::make_unique<CTargetProfile>(r.nameId, &r.video, &r.audio, r.extra,
                                                    sizeof r.extra));
    SelectProfile(0);
}

CMPEG4TargetHandler::~CMPEG4TargetHandler() {
    releaseReferences();
}

void CMPEG4TargetHandler::releaseReferences() {
    videoEncoder_.reset();
    audioEncoder_.reset();
    graph_.reset();
}

QString CMPEG4TargetHandler::GetExtension() const {
    return QStringLiteral("mp4");
}
QString CMPEG4TargetHandler::GetDescription() const {
    return QStringLiteral("MPEG-4");
}

int CMPEG4TargetHandler::GetAudioEncoderCount() const {
    return 1;
}

void CMPEG4TargetHandler::GetAudioEncoder(int index, QString& name, Guid& clsid) const {
    if (index != 0)
        return;
    name = LoadStr(10006);
    clsid = CLSID_AACEncoder;
}

int CMPEG4TargetHandler::GetVideoEncoderCount() const {
    return 2;
}

void CMPEG4TargetHandler::GetVideoEncoder(int index, QString& name, Guid& clsid) const {
    if (index == 0) {
        name = LoadStr(10007);
        clsid = CLSID_AVCEncoder;
    } else if (index == 1) {
        name = LoadStr(10008);
        clsid = CLSID_MPEG4Encoder;
    }
}

void CMPEG4TargetHandler::GetAudioBitrates(std::vector<std::int32_t>& list) const {
    list.insert(list.end(), std::begin(kAacBitrates), std::end(kAacBitrates));
}

int CMPEG4TargetHandler::AacBitrateIndex(int kbps) {
    for (int i = 0; i < 27; ++i)
        if (kAacBitrates[i] >= kbps)
            return i;
    return 27;
}

HRESULT CMPEG4TargetHandler::AddEncoders(EncoderRequest request) {
    releaseReferences();
    outputFile_ = request.outputFile;
    graph_ = request.graph;
    if (!graph_)
        return E_POINTER;

    HRESULT hr = CreateFilter(videoSettings().encoderClsid, videoEncoder_);
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(videoEncoder_, "Video Encoder");
    if (FAILED(hr))
        return hr;
    if (auto accepted = query<IAcceptedMediaType>(videoEncoder_))
        accepted->SetAcceptedType(MEDIATYPE_Video, GUID_NULL);

    hr = CreateFilter(audioSettings().encoderClsid, audioEncoder_);
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(audioEncoder_, "Audio Encoder");
    if (FAILED(hr))
        return hr;

    PinPtr video, audio;
    hr = FindPinByName(videoEncoder_, "In", video);
    if (FAILED(hr))
        return hr;
    hr = FindPinByName(audioEncoder_, "In", audio);
    if (FAILED(hr))
        return hr;
    if (request.videoInput)
        *request.videoInput = video;
    if (request.audioInput)
        *request.audioInput = audio;
    return S_OK;
}

HRESULT CMPEG4TargetHandler::CompleteGraph() {
    if (!graph_ || !videoEncoder_ || !audioEncoder_)
        return E_FAIL;
    PinPtr videoIn;
    HRESULT hr = FindPinByName(videoEncoder_, "In", videoIn);
    if (FAILED(hr))
        return hr;
    if (videoSettings().encoderClsid != CLSID_RawStreamWriter && videoIn->connectedTo()) {
        // source -> frame-rate converter -> resizer -> encoder: the resizer's
        // shrink-to-fit decision sees the converter's output.
        hr = InsertFrameRateConverter(videoIn);
        if (SUCCEEDED(hr))
            hr = InsertResizer(videoIn);
        if (FAILED(hr))
            return hr;
    }
    FilterPtr mux;
    hr = CreateFilter(CLSID_MP4Multiplexer, mux);
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(mux, {});
    if (SUCCEEDED(hr))
        hr = ConfigureMultiplexer(mux);
    if (SUCCEEDED(hr))
        hr = ConfigureAudioEncoder();
    if (SUCCEEDED(hr))
        hr = ConfigureVideoEncoder();
    PinPtr audioOut;
    if (SUCCEEDED(hr))
        hr = FindPinByName(audioEncoder_, "Out", audioOut);
    if (FAILED(hr))
        return hr;

    // Only encoders that the source half feeds go to the multiplexer: an
    // encoder without input would never end its stream, and the file would
    // never be finished (a movie without sound, a sound file as MPEG-4).
    PinPtr audioIn, videoOut, muxIn;
    FindPinByName(audioEncoder_, "In", audioIn);
    const bool audioFed = audioIn && audioIn->connectedTo();
    const bool videoFed = videoIn->connectedTo() != nullptr;
    if (!audioFed && !videoFed)
        return VFW_E_NOT_CONNECTED;
    std::string audioPin = "Input 0";
    if (SUCCEEDED(FindPinByName(videoEncoder_, "Out", videoOut)) && videoFed) {
        hr = FindPinByName(mux, "Input 0", muxIn);
        if (SUCCEEDED(hr))
            hr = graph_->ConnectDirect(videoOut, muxIn, nullptr);
        if (FAILED(hr))
            return hr;
        audioPin = "Input 1";
    }
    if (audioFed) {
        PinPtr muxAudio;
        hr = FindPinByName(mux, audioPin, muxAudio);
        if (SUCCEEDED(hr))
            hr = graph_->ConnectDirect(audioOut, muxAudio, nullptr);
        if (FAILED(hr))
            return hr;
    }

    FilterPtr writer;
    hr = CreateFilter(CLSID_FileWriter, writer);
    if (FAILED(hr))
        return hr;
    auto sink = query<IFileSinkFilter>(writer);
    if (!sink)
        return E_FAIL;
    hr = sink->SetFileName(outputFile_.toStdString(), nullptr);
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(writer, {});
    PinPtr muxOut, writerIn;
    if (SUCCEEDED(hr))
        hr = FindPinByName(mux, "Output", muxOut);
    if (SUCCEEDED(hr))
        hr = FindPinByName(writer, "in", writerIn);
    if (SUCCEEDED(hr))
        hr = graph_->ConnectDirect(muxOut, writerIn, nullptr);
    if (FAILED(hr))
        return hr;
    releaseReferences();
    return S_OK;
}

HRESULT CMPEG4TargetHandler::ConfigureMultiplexer(const FilterPtr& mux) {
    auto s = SettingsOf(mux);
    if (!s)
        return E_FAIL;
    HRESULT hr = s->ResetDefaults();
    if (SUCCEEDED(hr))
        hr = s->SetValue(KEY_MuxFragmentMs, Variant::I4(extra(1)));
    if (SUCCEEDED(hr))
        hr = s->SetValue(KEY_MuxFlavour, Variant::I4(extra(2)));
    if (SUCCEEDED(hr))
        hr = s->Commit(nullptr);
    return hr;
}

HRESULT CMPEG4TargetHandler::ConfigureAudioEncoder() {
    auto s = SettingsOf(audioEncoder_);
    if (!s)
        return E_FAIL;
    HRESULT hr = s->ResetDefaults();
    if (SUCCEEDED(hr))
        hr = s->SetValue(KEY_Bitrate, Variant::I4(AacBitrateIndex(audioSettings().bitrate)));
    if (SUCCEEDED(hr))
        hr = s->Commit(nullptr);
    return hr;
}

HRESULT CMPEG4TargetHandler::ConfigureVideoEncoder() {
    if (videoSettings().encoderClsid == CLSID_RawStreamWriter)
        return S_OK;
    auto s = SettingsOf(videoEncoder_);
    if (!s)
        return E_FAIL;
    HRESULT hr = s->SetValue(KEY_EncoderPreset, Variant::I4(extra(0)));
    if (SUCCEEDED(hr))
        hr = s->SetValue(videoSettings().encoderClsid == CLSID_AVCEncoder
                             ? KEY_AVCContainerHeaders
                             : KEY_MPEG4ContainerHeaders,
                         Variant::I4(1));
    if (SUCCEEDED(hr))
        hr = s->Commit(nullptr);
    if (SUCCEEDED(hr))
        hr = s->SetValue(KEY_RateControl, Variant::I4(0));
    if (SUCCEEDED(hr))
        hr = s->SetValue(KEY_Bitrate, Variant::I4(videoSettings().bitrate * 1000));
    if (SUCCEEDED(hr))
        hr = s->Commit(nullptr);
    return hr;
}

// ---------------------------------------------------------------- M4A

CM4ATargetHandler::CM4ATargetHandler() {
    clearProfiles();
    for (const auto& r : kM4aProfiles)
        addProfile(std::make_unique<CTargetProfile>(r.nameId, &r.video, &r.audio, r.extra,
                                                    sizeof r.extra));
    SelectProfile(0);
}

QString CM4ATargetHandler::GetExtension() const {
    return QStringLiteral("m4a");
}

QString CM4ATargetHandler::GetDescription() const {
    return QStringLiteral("MPEG-4 Audio, Advanced Audio Coding (AAC)");
}

int CM4ATargetHandler::GetVideoEncoderCount() const {
    return 0;
}

void CM4ATargetHandler::GetVideoEncoder(int, QString&, Guid&) const {}

} // namespace zevlo
