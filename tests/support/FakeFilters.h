/*
 * A fake source filter for graph tests: it makes one output pin per media type it is given, named
 * Audio or Video by that type, and answers each pin with its own type alone. Every path passed to
 * Load is recorded, and the current file is the last one loaded. RawVideo and RawAudio build the
 * usual YUV 4:2:0 and planar float types.
 */
#pragma once
// Small filters for graph-level tests: a source whose output pins offer the
// types a test asks for.

#include "mediagraph/BaseFilter.h"

namespace zevlo::test {

inline constexpr Guid CLSID_FakeSource = "{FA4E0000-0000-4000-8000-000000000001}"_guid;

class FakeSource final : public CBaseFilter, public IFileSourceFilter {
public:
    explicit FakeSource(std::vector<MediaType> types, const Guid& clsid = CLSID_FakeSource)
        : CBaseFilter(clsid, "Fake Source"), types_(std::move(types)) {
        for (std::size_t i = 0; i < types_.size(); ++i)
            addPin(PinDirection::Output, types_[i].isAudio() ? "Audio" : "Video");
    }
    // The pin's position among pins() picks its type; a pin not found answers no types.
    std::vector<MediaType> outputTypes(const CPin* p) const override {
        const auto all = pins();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].get() == p)
                return {types_[i]};
        return {};
    }
    HRESULT Load(const std::string& path, const MediaType*) override {
        loaded.push_back(path);
        return S_OK;
    }
    // Nothing loaded yet gives an empty path and E_FAIL.
    HRESULT GetCurFile(std::string& path) const override {
        path = loaded.empty() ? std::string() : loaded.back();
        return loaded.empty() ? E_FAIL : S_OK;
    }
    std::vector<std::string> loaded;

private:
    std::vector<MediaType> types_;
};

inline MediaType RawVideo(int w, int h, AVRational rate = {25, 1}) {
    return MediaType::rawVideo(w, h, AV_PIX_FMT_YUV420P, rate);
}
inline MediaType RawAudio(int rate = 48000, int channels = 2) {
    return MediaType::rawAudio(rate, channels, AV_SAMPLE_FMT_FLTP);
}

} // namespace zevlo::test
