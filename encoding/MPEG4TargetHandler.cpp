#include "MPEG4TargetHandler.h"

#include "mediagraph/filters/FilterIds.h"
#include "platform/StringTable.h"

namespace zevlo {

namespace {

// Multiplexer parameter B for the handheld's kind of MP4.
constexpr std::int32_t kPspFlavour = 2;

struct Mpeg4Row {
    int nameId;
    VideoSettings video;
    AudioSettings audio;
    std::int32_t extra[3]; // encoder preset, multiplexer A, multiplexer B
};

// New rows go at the end: a profile's index is what the terminal's --profile
// and the stored choices of the computer target name.
// A video bitrate of 0 asks the encoder for constant quality instead of an
// average bitrate.
const Mpeg4Row kMpeg4Profiles[] = {
    // "Sony PSP", what the handheld's player takes: shrunk into 320 x 240
    // (its screen's 4:3 size, which every system software plays), the NTSC
    // rate, H.264 Main profile at level 3.0 (encoder preset 10, see the
    // encoder), a bitrate well inside the level's limit, AAC-LC at 48 kHz
    // (a rate every system software plays; see CompleteGraph), and the PSP
    // flavour of MP4 (its brand and the header box the player looks for).
    {10002,
     {CLSID_AVCEncoder, 2, 320, 240, -2997, 700},
     {CLSID_AACEncoder, 48000, 128},
     {10, 0, kPspFlavour}},
    // The source's size and frame rate, H.264 High at constant quality.
    {13100, {CLSID_AVCEncoder, 0, 0, 0, 0, 0}, {CLSID_AACEncoder, 0, 160}, {0, 0, 0}},
    // Shrunk to fit inside the frame (never enlarged); the resizer keeps the
    // picture's shape with black bars.
    {13101, {CLSID_AVCEncoder, 2, 1280, 720, 0, 4000}, {CLSID_AACEncoder, 0, 160}, {0, 0, 0}},
    {13102, {CLSID_AVCEncoder, 2, 1920, 1080, 0, 8000}, {CLSID_AACEncoder, 0, 160}, {0, 0, 0}},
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

HRESULT CMPEG4TargetHandler::AddEncoders(EncoderRequest request,
                                         std::unique_ptr<CEncoderHalf>& half) const {
    half.reset();
    if (!request.graph)
        return E_POINTER;
    auto mpeg4 = std::make_unique<CMPEG4EncoderHalf>(request, Snapshot());
    const HRESULT hr = mpeg4->AddEncoders(request);
    if (FAILED(hr))
        return hr;
    half = std::move(mpeg4);
    return S_OK;
}

// ---------------------------------------------------------------- encoding half

CMPEG4EncoderHalf::CMPEG4EncoderHalf(const EncoderRequest& request, EncoderSettings settings)
    : CEncoderHalf(request, std::move(settings)) {}

CMPEG4EncoderHalf::~CMPEG4EncoderHalf() {
    CMPEG4EncoderHalf::release();
}

void CMPEG4EncoderHalf::release() {
    videoEncoder_.reset();
    audioEncoder_.reset();
    CEncoderHalf::release();
}

HRESULT CMPEG4EncoderHalf::AddEncoders(const EncoderRequest& request) {
    HRESULT hr = CreateFilter(settings_.video.encoderClsid, videoEncoder_);
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(videoEncoder_, "Video Encoder");
    if (FAILED(hr))
        return hr;
    if (auto accepted = query<IAcceptedMediaType>(videoEncoder_))
        accepted->SetAcceptedType(MEDIATYPE_Video, GUID_NULL);

    hr = CreateFilter(settings_.audio.encoderClsid, audioEncoder_);
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(audioEncoder_, "Audio Encoder");
    if (FAILED(hr))
        return hr;
    return TakeInputs(request, videoEncoder_, "In", audioEncoder_, "In");
}

HRESULT CMPEG4EncoderHalf::CompleteGraph() {
    if (!graph_ || !videoInput_ || !audioInput_)
        return E_FAIL;
    HRESULT hr = S_OK;
    if (settings_.video.encoderClsid != CLSID_RawStreamWriter && videoInput_->connectedTo()) {
        // source -> frame-rate converter -> resizer -> encoder: the resizer's
        // shrink-to-fit decision sees the converter's output.
        hr = InsertFrameRateConverter(videoInput_);
        if (SUCCEEDED(hr))
            hr = InsertResizer(videoInput_);
        if (FAILED(hr))
            return hr;
    }
    // The handheld's player takes its sound at the profile's rate; other
    // MP4 files keep the source's rate. A file with sound only is no PSP
    // movie and is written as plain MP4.
    if (settings_.extra(2) == kPspFlavour && settings_.audio.sampleRate != 0 &&
        audioInput_->connectedTo() && videoInput_->connectedTo() &&
        settings_.video.encoderClsid != CLSID_RawStreamWriter) {
        hr = InsertAudioResampler(audioInput_);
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
    if (SUCCEEDED(hr))
        hr = ConnectMultiplexer(mux);
    FilterPtr writer;
    if (SUCCEEDED(hr))
        hr = AddFileWriter(graph_, CLSID_FileWriter, outputFile_, writer);
    PinPtr muxOut, writerIn;
    if (SUCCEEDED(hr))
        hr = FindPinByName(mux, "Output", muxOut);
    if (SUCCEEDED(hr))
        hr = FindPinByName(writer, "in", writerIn);
    if (SUCCEEDED(hr))
        hr = graph_->ConnectDirect(muxOut, writerIn, nullptr);
    if (FAILED(hr))
        return hr;
    release();
    return S_OK;
}

HRESULT CMPEG4EncoderHalf::ConnectMultiplexer(const FilterPtr& mux) {
    PinPtr audioOut;
    HRESULT hr = FindPinByName(audioEncoder_, "Out", audioOut);
    if (FAILED(hr))
        return hr;
    // Only encoders that the source half feeds go to the multiplexer: an
    // encoder without input would never end its stream, and the file would
    // never be finished (a movie without sound, a sound file as MPEG-4).
    const bool audioFed = audioInput_->connectedTo() != nullptr;
    const bool videoFed = videoInput_->connectedTo() != nullptr;
    if (!audioFed && !videoFed)
        return VFW_E_NOT_CONNECTED;
    std::string audioPin = "Input 0";
    PinPtr videoOut, muxIn;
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
    }
    return hr;
}

HRESULT CMPEG4EncoderHalf::ConfigureMultiplexer(const FilterPtr& mux) {
    auto s = SettingsOf(mux);
    if (!s)
        return E_FAIL;
    HRESULT hr = s->ResetDefaults();
    if (SUCCEEDED(hr))
        hr = s->SetValue(KEY_MuxFragmentMs, Variant::I4(settings_.extra(1)));
    if (SUCCEEDED(hr))
        hr = s->SetValue(KEY_MuxFlavour, Variant::I4(settings_.extra(2)));
    if (SUCCEEDED(hr))
        hr = s->Commit(nullptr);
    return hr;
}

HRESULT CMPEG4EncoderHalf::ConfigureAudioEncoder() {
    auto s = SettingsOf(audioEncoder_);
    if (!s)
        return E_FAIL;
    HRESULT hr = s->ResetDefaults();
    if (SUCCEEDED(hr))
        hr =
            s->SetValue(KEY_Bitrate,
                        Variant::I4(CMPEG4TargetHandler::AacBitrateIndex(settings_.audio.bitrate)));
    if (SUCCEEDED(hr))
        hr = s->Commit(nullptr);
    return hr;
}

HRESULT CMPEG4EncoderHalf::ConfigureVideoEncoder() {
    const VideoSettings& video = settings_.video;
    if (video.encoderClsid == CLSID_RawStreamWriter)
        return S_OK;
    auto s = SettingsOf(videoEncoder_);
    if (!s)
        return E_FAIL;
    HRESULT hr = s->SetValue(KEY_EncoderPreset, Variant::I4(settings_.extra(0)));
    if (SUCCEEDED(hr))
        hr = s->SetValue(video.encoderClsid == CLSID_AVCEncoder ? KEY_AVCContainerHeaders
                                                                : KEY_MPEG4ContainerHeaders,
                         Variant::I4(1));
    if (SUCCEEDED(hr))
        hr = s->Commit(nullptr);
    const bool constantQuality = video.bitrate <= 0;
    if (SUCCEEDED(hr))
        hr = s->SetValue(KEY_RateControl, Variant::I4(constantQuality ? 1 : 0));
    if (SUCCEEDED(hr) && !constantQuality)
        hr = s->SetValue(KEY_Bitrate, Variant::I4(video.bitrate * 1000));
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
