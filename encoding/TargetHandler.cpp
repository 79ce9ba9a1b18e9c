/*
 * Holds a handler's base behaviour and the graph helpers its subclasses share. Selecting a profile
 * copies that profile's settings into the handler and borrows a pointer to its extra block, and
 * Snapshot copies all of it into the EncoderSettings an encoding half keeps. The half then finds
 * its input pins with TakeInputs, and in CompleteGraph it inserts the frame rate, resize and
 * resample adapters in front of pins that are already connected. Each adapter is built by
 * InsertConfiguredFilterBefore, which creates the filter, sets and commits its values, and only
 * then puts it into the graph.
 */
#include "TargetHandler.h"

#include "mediagraph/filters/FilterIds.h"

#include <cstring>

namespace zevlo {

CTargetHandler::CTargetHandler() = default;
CTargetHandler::~CTargetHandler() = default;

// The list is appended to, not replaced, so a caller passing a non-empty vector keeps its earlier
// entries.
void CTargetHandler::GetResolutions(std::vector<Resolution>& list) const {
    static const Resolution sizes[] = {{0, 0},       {320, 240},  {480, 360},  {640, 480},
                                       {720, 480},   {720, 576},  {1280, 720}, {1440, 720},
                                       {1440, 1080}, {1920, 1080}};
    list.insert(list.end(), std::begin(sizes), std::end(sizes));
}

// Bounds are in kbit/s, like VideoSettings::bitrate.
void CTargetHandler::GetVideoBitrateRange(int& lowest, int& highest) const {
    lowest = 192;
    highest = 30000;
}

void CTargetHandler::GetAudioBitrates(std::vector<std::int32_t>& list) const {
    list.push_back(0);
}

void CTargetHandler::GetFrameRates(std::vector<std::int32_t>& list) const {
    // Hundredths of a frame per second: 2500 is 25 fps, 0 keeps the source's rate and -2997 is
    // NTSC.
    list.insert(list.end(), {0, 2400, 2500, -2997, 3000});
}

void CTargetHandler::GetSampleRates(std::vector<std::int32_t>& list) const {
    // In Hz; 0 keeps the source's rate.
    list.insert(list.end(), {0, 16000, 22050, 32000, 44100, 48000, 96000});
}

void CTargetHandler::SelectProfile(int index) {
    // An out-of-range index is ignored and leaves the current settings and profile as they were.
    if (index < 0 || index >= profileCount())
        return;
    const CTargetProfile& p = *profiles_[static_cast<std::size_t>(index)];
    video_ = p.video();
    audio_ = p.audio();
    // The handler only borrows this pointer into the profile's own vector, which is why
    // clearProfiles must null it when the profiles go.
    extraData_ = p.extraData();
    extraSize_ = p.extraSize();
    currentProfile_ = index;
}

QStringList CTargetHandler::profileNames() const {
    QStringList names;
    for (const auto& p : profiles_)
        names << p->name();
    return names;
}

namespace {
std::int32_t extraValue(const std::uint8_t* data, std::size_t size, std::size_t n) {
    // Returns 0 unless the whole n-th int32 fits: with size 8, n = 1 needs 8 bytes and is read,
    // while n = 2 needs 12 and gives 0.
    if (!data || (n + 1) * sizeof(std::int32_t) > size)
        return 0;
    std::int32_t v = 0;
    // memcpy reads the value without the block having to be aligned for int32.
    std::memcpy(&v, data + n * sizeof(std::int32_t), sizeof v);
    return v;
}
} // namespace

std::int32_t CTargetHandler::extra(std::size_t n) const {
    return extraValue(extraData_, extraSize_, n);
}

EncoderSettings CTargetHandler::Snapshot() const {
    EncoderSettings s;
    s.video = video_;
    s.audio = audio_;
    // The bytes are copied, so the half still works after the handler's profiles are cleared or
    // replaced.
    if (extraData_)
        s.extraData.assign(extraData_, extraData_ + extraSize_);
    return s;
}

std::int32_t EncoderSettings::extra(std::size_t n) const {
    return extraValue(extraData.data(), extraData.size(), n);
}

void CTargetHandler::addProfile(std::unique_ptr<CTargetProfile> profile) {
    profiles_.push_back(std::move(profile));
}

void CTargetHandler::clearProfiles() {
    profiles_.clear();
    // Without this the pointer would dangle into a destroyed profile.
    extraData_ = nullptr;
    extraSize_ = 0;
    currentProfile_ = 0;
}

// ---------------------------------------------------------------- helpers

HRESULT CreateFilter(const Guid& clsid, FilterPtr& out) {
    return CoCreateInstance(clsid, out);
}

std::shared_ptr<IFilterSettings> SettingsOf(const FilterPtr& filter) {
    return query<IFilterSettings>(filter);
}

HRESULT InsertConfiguredFilterBefore(const std::shared_ptr<IGraphBuilder>& graph, const Guid& clsid,
                                     const std::vector<SettingValue>& values, const PinPtr& pin) {
    FilterPtr filter;
    std::shared_ptr<IFilterSettings> settings;
    HRESULT hr = CreateFilterWith(clsid, filter, settings);
    if (FAILED(hr))
        return hr;
    // Stops at the first value the filter rejects, before anything is committed or added to the
    // graph.
    for (const SettingValue& v : values)
        if (FAILED(hr = settings->SetValue(v.key, v.value)))
            return hr;
    hr = settings->Commit(nullptr);
    if (FAILED(hr))
        return hr;
    return InsertFilterBefore(graph, filter, pin);
}

HRESULT AddFileWriter(const std::shared_ptr<IGraphBuilder>& graph, const Guid& clsid,
                      const QString& path, FilterPtr& writer) {
    // Emptied first, so `writer` is set only once the filter has its file name and is in the
    // graph.
    writer.reset();
    if (!graph)
        return E_POINTER;
    FilterPtr filter;
    std::shared_ptr<IFileSinkFilter> sink;
    HRESULT hr = CreateFilterWith(clsid, filter, sink);
    if (FAILED(hr))
        return hr;
    hr = sink->SetFileName(path.toStdString(), nullptr);
    if (SUCCEEDED(hr))
        hr = graph->AddFilter(filter, {});
    if (FAILED(hr))
        return hr;
    writer = std::move(filter);
    return S_OK;
}

// ---------------------------------------------------------------- encoding half

CEncoderHalf::CEncoderHalf(const EncoderRequest& request, EncoderSettings settings)
    : graph_(request.graph), outputFile_(request.outputFile), settings_(std::move(settings)) {}

CEncoderHalf::~CEncoderHalf() {
    // Pins before the graph that owns their filters.
    videoInput_.reset();
    audioInput_.reset();
    graph_.reset();
}

void CEncoderHalf::release() {
    videoInput_.reset();
    audioInput_.reset();
    graph_.reset();
}

HRESULT CEncoderHalf::TakeInputs(const EncoderRequest& request, const FilterPtr& video,
                                 const std::string& videoPin, const FilterPtr& audio,
                                 const std::string& audioPin) {
    // Both pins are found before either out-parameter is written, so a failure hands the caller
    // neither pin.
    HRESULT hr = FindPinByName(video, videoPin, videoInput_);
    if (SUCCEEDED(hr))
        hr = FindPinByName(audio, audioPin, audioInput_);
    if (FAILED(hr))
        return hr;
    if (request.videoInput)
        *request.videoInput = videoInput_;
    if (request.audioInput)
        *request.audioInput = audioInput_;
    return S_OK;
}

namespace {
// An adapter with one value, left out when the value keeps the source's.
HRESULT InsertUnlessZero(const std::shared_ptr<IGraphBuilder>& graph, const Guid& clsid,
                         const Guid& key, std::int32_t value, const PinPtr& pin) {
    if (value == 0)
        return S_OK;
    // The value as stored: -2997 travels as its 32-bit pattern.
    return InsertConfiguredFilterBefore(
        graph, clsid, {{key, Variant::UI4(static_cast<std::uint32_t>(value))}}, pin);
}
} // namespace

HRESULT CEncoderHalf::InsertFrameRateConverter(const PinPtr& pin) const {
    return InsertUnlessZero(graph_, CLSID_FrameRateConverter, KEY_FrameRate,
                            settings_.video.frameRate, pin);
}

HRESULT CEncoderHalf::InsertResizer(const PinPtr& pin) const {
    const VideoSettings& video = settings_.video;
    int width = 0, height = 0;
    switch (video.scaleMode) {
    case 0:
        return S_OK;
    case 1:
        width = video.width;
        height = video.height;
        break;
    case 2: {
        MediaType mt;
        const HRESULT hr = pin->connectionMediaType(mt);
        if (FAILED(hr))
            return hr;
        if (mt.formattype != FORMAT_VideoInfo && mt.formattype != FORMAT_VideoInfo2)
            return E_FAIL;
        const int sw = mt.video.width, sh = mt.video.height;
        if (sw < video.width && sh < video.height)
            return S_OK; // smaller in both: nothing to shrink
        // Each side is clamped on its own: a 1920x600 source against 1280x720 becomes 1280x600.
        width = sw < video.width ? sw : video.width;
        height = sh < video.height ? sh : video.height;
        break;
    }
    default:
        return E_FAIL;
    }
    std::vector<SettingValue> values{
        {KEY_ResizeMethod, Variant::UI4(1)},
        {KEY_ResizeWidth, Variant::UI4(static_cast<std::uint32_t>(width))},
        {KEY_ResizeHeight, Variant::UI4(static_cast<std::uint32_t>(height))},
    };
    // The extra HD value is sent only for exactly 1920x1080.
    if (width == 1920 && height == 1080)
        values.push_back({KEY_ResizeHD, Variant::UI4(1)});
    return InsertConfiguredFilterBefore(graph_, CLSID_VideoResizer, values, pin);
}

HRESULT CEncoderHalf::InsertAudioResampler(const PinPtr& pin) const {
    const AudioSettings& audio = settings_.audio;
    // No resampler is added when both values keep the source's; otherwise only the non-zero ones
    // are sent, so 44100 Hz with channels 0 sends just the rate.
    if (audio.sampleRate == 0 && audio.channels == 0)
        return S_OK;
    std::vector<SettingValue> values;
    if (audio.sampleRate != 0)
        values.push_back(
            {KEY_SampleRate, Variant::UI4(static_cast<std::uint32_t>(audio.sampleRate))});
    if (audio.channels != 0)
        values.push_back({KEY_Channels, Variant::UI4(static_cast<std::uint32_t>(audio.channels))});
    return InsertConfiguredFilterBefore(graph_, CLSID_AudioResampler, values, pin);
}

} // namespace zevlo
