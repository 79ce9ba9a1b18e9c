#include "TargetHandler.h"

#include "mediagraph/filters/FilterIds.h"

#include <cstring>

namespace zevlo {

CTargetHandler::CTargetHandler() = default;
CTargetHandler::~CTargetHandler() = default;

void CTargetHandler::GetResolutions(std::vector<Resolution>& list) const {
    static const Resolution sizes[] = {{0, 0},       {320, 240},  {480, 360},  {640, 480},
                                       {720, 480},   {720, 576},  {1280, 720}, {1440, 720},
                                       {1440, 1080}, {1920, 1080}};
    list.insert(list.end(), std::begin(sizes), std::end(sizes));
}

void CTargetHandler::GetVideoBitrateRange(int& lowest, int& highest) const {
    lowest = 192;
    highest = 30000;
}

void CTargetHandler::GetAudioBitrates(std::vector<std::int32_t>& list) const {
    list.push_back(0);
}

void CTargetHandler::GetFrameRates(std::vector<std::int32_t>& list) const {
    list.insert(list.end(), {0, 2400, 2500, -2997, 3000});
}

void CTargetHandler::GetSampleRates(std::vector<std::int32_t>& list) const {
    list.insert(list.end(), {0, 16000, 22050, 32000, 44100, 48000, 96000});
}

void CTargetHandler::SelectProfile(int index) {
    if (index < 0 || index >= profileCount())
        return;
    const CTargetProfile& p = *profiles_[static_cast<std::size_t>(index)];
    video_ = p.video();
    audio_ = p.audio();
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

std::int32_t CTargetHandler::extra(std::size_t n) const {
    if (!extraData_ || (n + 1) * sizeof(std::int32_t) > extraSize_)
        return 0;
    std::int32_t v = 0;
    std::memcpy(&v, extraData_ + n * sizeof(std::int32_t), sizeof v);
    return v;
}

void CTargetHandler::addProfile(std::unique_ptr<CTargetProfile> profile) {
    profiles_.push_back(std::move(profile));
}

void CTargetHandler::clearProfiles() {
    profiles_.clear();
    extraData_ = nullptr;
    extraSize_ = 0;
    currentProfile_ = 0;
}

// ---------------------------------------------------------------- helpers

HRESULT FindFirstPin(const FilterPtr& filter, PinDirection dir, PinPtr& out) {
    out.reset();
    if (!filter)
        return E_POINTER;
    for (const auto& p : filter->pins())
        if (p->direction() == dir) {
            out = p;
            return S_OK;
        }
    return E_FAIL;
}

HRESULT FindPinByName(const FilterPtr& filter, const std::string& name, PinPtr& out) {
    out.reset();
    if (!filter)
        return E_POINTER;
    for (const auto& p : filter->pins())
        if (p->name() == name) {
            out = p;
            return S_OK;
        }
    return VFW_E_NOT_FOUND;
}

HRESULT CreateFilter(const Guid& clsid, FilterPtr& out) {
    return CoCreateInstance(clsid, out);
}

std::shared_ptr<IFilterSettings> SettingsOf(const FilterPtr& filter) {
    return query<IFilterSettings>(filter);
}

HRESULT InsertFilterBefore(const std::shared_ptr<IGraphBuilder>& graph, const FilterPtr& filter,
                           const PinPtr& pin) {
    if (!graph || !filter || !pin)
        return E_POINTER;
    PinPtr upstream = pin->connectedTo();
    if (!upstream)
        return VFW_E_NOT_CONNECTED;
    HRESULT hr = graph->Disconnect(upstream);
    if (SUCCEEDED(hr))
        hr = graph->Disconnect(pin);
    if (SUCCEEDED(hr))
        hr = graph->AddFilter(filter, {});
    PinPtr in, out;
    if (SUCCEEDED(hr))
        hr = FindFirstPin(filter, PinDirection::Input, in);
    if (SUCCEEDED(hr))
        hr = FindFirstPin(filter, PinDirection::Output, out);
    if (SUCCEEDED(hr))
        hr = graph->Connect(upstream, in);
    if (SUCCEEDED(hr))
        hr = graph->Connect(out, pin);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CTargetHandler::InsertFrameRateConverter(const PinPtr& pin) {
    if (video_.frameRate == 0)
        return S_OK;
    FilterPtr frc;
    HRESULT hr = CreateFilter(CLSID_FrameRateConverter, frc);
    if (FAILED(hr))
        return hr;
    auto settings = SettingsOf(frc);
    if (!settings)
        return E_FAIL;
    // The value as stored: -2997 travels as its 32-bit pattern.
    hr = settings->SetValue(KEY_FrameRate,
                            Variant::UI4(static_cast<std::uint32_t>(video_.frameRate)));
    if (SUCCEEDED(hr))
        hr = settings->Commit(nullptr);
    if (SUCCEEDED(hr))
        hr = InsertFilterBefore(graph_, frc, pin);
    return hr;
}

HRESULT CTargetHandler::InsertResizer(const PinPtr& pin) {
    int width = 0, height = 0;
    switch (video_.scaleMode) {
    case 0:
        return S_OK;
    case 1:
        width = video_.width;
        height = video_.height;
        break;
    case 2: {
        MediaType mt;
        const HRESULT hr = pin->connectionMediaType(mt);
        if (FAILED(hr))
            return hr;
        if (mt.formattype != FORMAT_VideoInfo && mt.formattype != FORMAT_VideoInfo2)
            return E_FAIL;
        const int sw = mt.video.width, sh = mt.video.height;
        if (sw < video_.width && sh < video_.height)
            return S_OK; // smaller in both: nothing to shrink
        width = sw < video_.width ? sw : video_.width;
        height = sh < video_.height ? sh : video_.height;
        break;
    }
    default:
        return E_FAIL;
    }
    FilterPtr resizer;
    HRESULT hr = CreateFilter(CLSID_VideoResizer, resizer);
    if (FAILED(hr))
        return hr;
    auto settings = SettingsOf(resizer);
    if (!settings)
        return E_FAIL;
    hr = settings->SetValue(KEY_ResizeMethod, Variant::UI4(1));
    if (SUCCEEDED(hr))
        hr = settings->SetValue(KEY_ResizeWidth, Variant::UI4(static_cast<std::uint32_t>(width)));
    if (SUCCEEDED(hr))
        hr = settings->SetValue(KEY_ResizeHeight, Variant::UI4(static_cast<std::uint32_t>(height)));
    if (SUCCEEDED(hr) && width == 1920 && height == 1080)
        hr = settings->SetValue(KEY_ResizeHD, Variant::UI4(1));
    if (SUCCEEDED(hr))
        hr = settings->Commit(nullptr);
    if (SUCCEEDED(hr))
        hr = InsertFilterBefore(graph_, resizer, pin);
    return hr;
}

HRESULT CTargetHandler::InsertAudioResampler(const PinPtr& pin) {
    if (audio_.sampleRate == 0 && audio_.channels == 0)
        return S_OK;
    FilterPtr resampler;
    HRESULT hr = CreateFilter(CLSID_AudioResampler, resampler);
    if (FAILED(hr))
        return hr;
    auto settings = SettingsOf(resampler);
    if (!settings)
        return E_FAIL;
    if (audio_.sampleRate != 0)
        hr = settings->SetValue(KEY_SampleRate,
                                Variant::UI4(static_cast<std::uint32_t>(audio_.sampleRate)));
    if (SUCCEEDED(hr) && audio_.channels != 0)
        hr = settings->SetValue(KEY_Channels,
                                Variant::UI4(static_cast<std::uint32_t>(audio_.channels)));
    if (SUCCEEDED(hr))
        hr = settings->Commit(nullptr);
    if (SUCCEEDED(hr))
        hr = InsertFilterBefore(graph_, resampler, pin);
    return hr;
}

} // namespace zevlo
